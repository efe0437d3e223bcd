// What norvo_browser_stack started for the journeys: the service's address, its mail folder, its
// database and its token secret.

import { execFileSync } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

function need(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the journeys under norvo_browser_stack`);
  return value;
}

export const baseUrl = need('NORVO_URL');

// A fresh address per journey, so journeys never share an account.
export function freshEmail(label: string): string {
  return `${label}-${randomBytes(4).toString('hex')}@shop.test`;
}

function mailsTo(address: string): string[] {
  const dir = need('NORVO_MAILDIR');
  const header = new RegExp(`^To:.*${address.replace(/[.+]/g, '\\$&')}`, 'mi');
  return readdirSync(dir)
    .filter((f) => f.endsWith('.eml'))
    .sort()
    .map((f) => readFileSync(join(dir, f), 'utf8'))
    .filter((m) => header.test(m));
}

// Waits for the `count`-th message to `address` and returns it.
export async function mailTo(address: string, count = 1): Promise<string> {
  const giveUp = Date.now() + 20_000;
  for (;;) {
    const mails = mailsTo(address);
    if (mails.length >= count) return mails[count - 1]!;
    if (Date.now() > giveUp) throw new Error(`no mail #${count} to ${address}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The link of an e-mail that leads to one of the page's addresses ("verify-email", …).
export function linkIn(mail: string, page: string): string {
  const match = mail.match(new RegExp(`${baseUrl}/[a-z]{2}/${page}\\?token=[0-9a-f]{64}`));
  if (!match) throw new Error(`no ${page} link in:\n${mail}`);
  return match[0];
}

// Runs trusted fixture SQL in the service's database.
export function sql(statement: string): string {
  const args = [
    '--protocol=TCP',
    `--host=${need('NORVO_TEST_DB_HOST')}`,
    `--port=${need('NORVO_TEST_DB_PORT')}`,
    `--user=${need('NORVO_TEST_DB_USER')}`,
    '--batch',
    '--skip-column-names',
    need('NORVO_TEST_DB_NAME'),
  ];
  const password = process.env['NORVO_TEST_DB_PASSWORD'];
  if (password) args.splice(4, 0, `--password=${password}`);
  // On standard input: a statement may be longer than a command line may be.
  return execFileSync('mariadb', args, { encoding: 'utf8', input: statement }).trim();
}

async function post(path: string, body: unknown): Promise<Response> {
  return fetch(`${baseUrl}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

// Registers an account through the API and returns the token of its verification e-mail.
export async function registered(email: string, password: string, lang = 'en'): Promise<string> {
  const reply = await post('/api/v1/public/auth/register', {
    first_name: 'Maria',
    last_name: 'Nowak',
    email,
    password,
    confirm_password: password,
    lang,
  });
  if (reply.status !== 201) throw new Error(`register: ${reply.status} ${await reply.text()}`);
  const link = linkIn(await mailTo(email), 'verify-email');
  return new URL(link).searchParams.get('token')!;
}

// A verified account that waits for an administrator's approval (the service requires one).
export async function waitingAccount(email: string, password: string): Promise<void> {
  const token = await registered(email, password);
  const reply = await post('/api/v1/public/auth/complete-registration', { token });
  if (reply.status !== 201) throw new Error(`complete: ${reply.status} ${await reply.text()}`);
}

// A verified account, made through the API, and approved.
export async function verifiedAccount(email: string, password: string): Promise<void> {
  await waitingAccount(email, password);
  sql(
    `UPDATE norvo_account_approvals SET approved = 1 WHERE customer_id = ` +
      `(SELECT id FROM norvo_customers WHERE email = '${email}')`,
  );
}

// An access token for the account that expired a minute ago, signed as the service signs.
export function expiredAccessToken(userId: number): string {
  const b64 = (v: object) => Buffer.from(JSON.stringify(v)).toString('base64url');
  const now = Math.floor(Date.now() / 1000);
  const head = b64({ alg: 'HS256', typ: 'JWT' });
  const claims = b64({ user_id: userId, exp: now - 60, iat: now - 960 });
  const signature = createHmac('sha256', need('NORVO_JWT_SECRET')).update(`${head}.${claims}`).digest('base64url');
  return `${head}.${claims}.${signature}`;
}

const productColumns = [
  'description', 'description_short', 'link_rewrite', 'meta_description', 'meta_keywords', 'meta_title', 'name',
  'available_now', 'available_later', 'delivery_in_stock', 'delivery_out_stock', 'usage',
];

// A product's texts in shop 1 and one language, the columns not given empty.
export function storeProductText(product: number, lang: number, texts: Record<string, string>, shop = 1): void {
  const values = productColumns.map((c) => `'${(texts[c] ?? '').replace(/\\/g, '\\\\').replace(/'/g, "''")}'`);
  sql(
    `INSERT INTO ps_product_lang (id_product, id_shop, id_lang, ${productColumns.map((c) => `\`${c}\``).join(', ')}) ` +
      `VALUES (${product}, ${shop}, ${lang}, ${values.join(', ')})`,
  );
}
