// A User-Agent header in a form a person recognises: the browser with its major version and the
// operating system ("Firefox 121", "Windows"). Only the common browsers and systems are known;
// anything else is left to the raw text, which the page shows beside it.

export interface AgentSummary {
  browser: string | null;
  system: string | null;
}

// Checked in order: most browsers name the engines they resemble as well (Edge says "Chrome" and
// "Safari", Chrome says "Safari"), so the more specific token comes first.
const kBrowsers: ReadonlyArray<[RegExp, string]> = [
  [/\bEdg(?:e|A|iOS)?\/(\d+)/, 'Edge'],
  [/\bOPR\/(\d+)/, 'Opera'],
  [/\bSamsungBrowser\/(\d+)/, 'Samsung Internet'],
  [/\bVivaldi\/(\d+)/, 'Vivaldi'],
  [/\b(?:Firefox|FxiOS)\/(\d+)/, 'Firefox'],
  [/\bChromium\/(\d+)/, 'Chromium'],
  [/\b(?:Chrome|CriOS|HeadlessChrome)\/(\d+)/, 'Chrome'],
  [/\bVersion\/(\d+)[\d.]* (?:Mobile\/\S+ )?Safari\//, 'Safari'],
  [/\bMSIE (\d+)|\bTrident\/.*\brv:(\d+)/, 'Internet Explorer'],
];

const kWindows: Record<string, string> = { '6.1': 'Windows 7', '6.2': 'Windows 8', '6.3': 'Windows 8.1' };

function browserOf(ua: string): string | null {
  for (const [pattern, name] of kBrowsers) {
    const m = ua.match(pattern);
    if (m) return `${name} ${m[1] ?? m[2]}`;
  }
  // A program that names itself first ("curl/8.5.0", "python-requests/2.31"); "Mozilla/5.0" is
  // what every browser says first, so it tells nothing.
  const tool = ua.match(/^([A-Za-z][\w.-]*)\/(\d+)/);
  if (tool && tool[1] !== 'Mozilla') return `${tool[1]} ${tool[2]}`;
  return null;
}

function systemOf(ua: string): string | null {
  const windows = ua.match(/\bWindows NT (\d+\.\d+)/);
  if (windows) return kWindows[windows[1]!] ?? 'Windows';
  // Android and ChromeOS say "Linux" as well, so they come before it.
  const android = ua.match(/\bAndroid (\d+)/);
  if (android) return `Android ${android[1]}`;
  if (/\bAndroid\b/.test(ua)) return 'Android';
  const apple = ua.match(/\b(iPhone|iPad|iPod)\b.*? OS (\d+)_/);
  if (apple) return `${apple[1] === 'iPad' ? 'iPadOS' : 'iOS'} ${apple[2]}`;
  // macOS stopped counting in its User-Agent at 10.15, so a version would mislead.
  if (/\bMac OS X\b|\bMacintosh\b/.test(ua)) return 'macOS';
  if (/\bCrOS\b/.test(ua)) return 'ChromeOS';
  if (/\bLinux\b/.test(ua)) return 'Linux';
  return null;
}

export function summarizeAgent(ua: string): AgentSummary {
  const text = ua.trim();
  if (text === '') return { browser: null, system: null };
  return { browser: browserOf(text), system: systemOf(text) };
}
