-- Counts wrk's replies by status. scripts/bench reports a run with any status outside WRK_EXPECT
-- (comma-separated, default 200) as FAILED instead of as a figure. WRK_METHOD and WRK_BODY set
-- the request; a body goes out as JSON.
wrk.method = os.getenv("WRK_METHOD") or "GET"
local body = os.getenv("WRK_BODY")
if body and body ~= "" then
  wrk.body = body
  wrk.headers["Content-Type"] = "application/json"
end

local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  counts = {}
  sample = ""
  expected = {}
  for s in string.gmatch(os.getenv("WRK_EXPECT") or "200", "%d+") do
    expected[tonumber(s)] = true
  end
end

function response(status, headers, body)
  counts[status] = (counts[status] or 0) + 1
  if not expected[status] and sample == "" then
    sample = status .. " " .. string.sub(body or "", 1, 200)
  end
end

function done(summary, latency, requests)
  local expected = {}
  for s in string.gmatch(os.getenv("WRK_EXPECT") or "200", "%d+") do
    expected[tonumber(s)] = true
  end
  local total, unexpected, seen, first = {}, 0, {}, ""
  for _, thread in ipairs(threads) do
    for status, n in pairs(thread:get("counts")) do
      total[status] = (total[status] or 0) + n
    end
    if first == "" then first = thread:get("sample") end
  end
  for status, n in pairs(total) do
    table.insert(seen, string.format("%d=%d", status, n))
    if not expected[status] then unexpected = unexpected + n end
  end
  table.sort(seen)
  local e = summary.errors
  io.write(string.format("statuses %s\n", table.concat(seen, ",")))
  io.write(string.format("unexpected %d\n", unexpected))
  io.write(string.format("socket_errors %d\n", e.connect + e.read + e.write + e.timeout))
  if first ~= "" then io.write("sample " .. string.gsub(first, "%s+", " ") .. "\n") end
end
