// Catalogue texts are printf-style formats: %s and %d take the next argument, %% is a percent sign.
export function format(text: string, args: ReadonlyArray<string | number>): string {
  let next = 0;
  return text.replace(/%([%sdv])/g, (whole, kind: string) => {
    if (kind === '%') return '%';
    if (next >= args.length) return whole;
    return String(args[next++]);
  });
}
