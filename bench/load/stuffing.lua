-- Sign-ins for wrk, counted by status. WRK_MODE "attack": wrong passwords over user1..user10000
-- (a different account each request); "legit": the right password of legit1..legit64, each
-- signing in from an address of its own (198.51.100.k), as that many people would. WRK_CLIENT is
-- the attack's client address sent in X-Forwarded-For; "spread" gives every request an address of
-- its own (an attack from many addresses).
wrk.method = "POST"
wrk.path = "/api/v1/public/auth/login"
wrk.headers["Content-Type"] = "application/json"
local mode = os.getenv("WRK_MODE") or "attack"
local client = os.getenv("WRK_CLIENT") or "203.0.113.1"

local threads = {}
local next_id = 0
function setup(thread)
  next_id = next_id + 1
  thread:set("id", next_id)
  table.insert(threads, thread)
end

function init(args)
  counts = {}
  n = id * 1000003
end

function request()
  n = n + 1
  local headers = {["Content-Type"] = "application/json"}
  if mode == "legit" then
    headers["X-Forwarded-For"] = string.format("198.51.100.%d", n % 64 + 1)
  elseif client == "spread" then
    headers["X-Forwarded-For"] = string.format("10.%d.%d.%d", math.floor(n / 65536) % 256,
                                               math.floor(n / 256) % 256, n % 256)
  else
    headers["X-Forwarded-For"] = client
  end
  local body
  if mode == "legit" then
    body = string.format('{"email":"legit%d@shop.test","password":"Password123"}', n % 64 + 1)
  else
    body = string.format('{"email":"user%d@shop.test","password":"Wrong%d"}', n % 10000 + 1, n)
  end
  return wrk.format("POST", wrk.path, headers, body)
end

function response(status, headers, body)
  counts[status] = (counts[status] or 0) + 1
end

function done(summary, latency, requests)
  local total, seen = {}, {}
  for _, thread in ipairs(threads) do
    for status, k in pairs(thread:get("counts")) do total[status] = (total[status] or 0) + k end
  end
  for status, k in pairs(total) do table.insert(seen, string.format("%d=%d", status, k)) end
  table.sort(seen)
  local e = summary.errors
  io.write(string.format("statuses %s\n", table.concat(seen, ",")))
  io.write(string.format("socket_errors %d\n", e.connect + e.read + e.write + e.timeout))
end
