// Shapes of the service's replies, as the API client hands them to the pages.

export interface Envelope<T> {
  message?: string;
  items?: T;
  count?: number;
}

export interface Settings {
  app: { name: string; environment: string; base_url: string; password_regex: string };
  server: { port: number; host: string };
  auth: { jwt_expiration: number; refresh_expiration: number };
  // translation_stand_in: translations come from a local stand-in for Cloud Translation.
  features: { email_enabled: boolean; oauth_google: boolean; translation_stand_in?: boolean };
  version: { version: string; commit: string; build_date: string };
}

export interface Language {
  id: number;
  name: string;
  iso_code: string;
  lang_code: string;
  date_format: string;
  date_format_short: string;
  rtl: boolean;
  is_default: boolean;
  active: boolean;
  flag: string;
}

// Language id → scope → component → key → text.
export type TranslationTree = Record<string, Record<string, Record<string, Record<string, string>>>>;

export interface UserSession {
  user_id: number;
  email: string;
  username: string;
  role: string;
  first_name: string;
  last_name: string;
  lang: string;
}

export interface AuthResponse {
  access_token: string;
  token_type: string;
  expires_in: number;
  user: UserSession;
}

export interface MessageReply {
  message: string;
}

// One live session of the signed-in account; `current` is the one this browser uses.
export interface SessionInfo {
  id: number;
  created_at: string;
  last_refreshed_at: string;
  // The last authenticated request, to the minute.
  last_active_at: string;
  user_agent: string;
  client: string;
  current: boolean;
}

export interface RegisterRequest {
  first_name: string;
  last_name: string;
  email: string;
  password: string;
  confirm_password: string;
  lang: string;
}

// One product's texts in one shop and language (ps_product_lang).
export interface ProductText {
  id_product: number;
  id_shop: number;
  id_lang: number;
  description: string;
  description_short: string;
  link_rewrite: string;
  meta_description: string;
  meta_keywords: string;
  meta_title: string;
  name: string;
  available_now: string;
  available_later: string;
  delivery_in_stock: string;
  delivery_out_stock: string;
  usage: string;
}

// The administration's view of an account: never a password hash or a token.
export interface AdminUser {
  id: number;
  email: string;
  first_name: string;
  last_name: string;
  role: string;
  provider: string;
  is_active: boolean;
  email_verified: boolean;
  approved: boolean;
  last_login_at?: string;
  created_at: string;
  updated_at: string;
  sessions?: number;
}

export interface Paged<T> {
  items: T[];
  count: number; // all matches, not only this page
  limit: number;
  offset: number;
}

export type AdminFilter = '' | 'unverified' | 'inactive' | 'awaiting_approval' | 'admins';

export type AdminAction =
  | 'activate'
  | 'deactivate'
  | 'grant-admin'
  | 'revoke-admin'
  | 'approve'
  | 'resend-verification'
  | 'end-sessions';

export interface AuditEntry {
  id: number;
  created_at: string;
  actor: string;
  actor_id: number | null;
  customer_id: number | null; // null for a service-wide action
  action: string;
  before: Record<string, unknown>;
  after: Record<string, unknown>;
}

// A product found by the search route, and a shop of the shops route.
export interface ProductHit {
  id_product: number;
  name: string; // in the open language, else the default one, else any
  langs: number[]; // the languages it has texts in
}

export interface Shop {
  id_shop: number;
  name: string;
}

export interface Found<T> {
  items: T[];
  count: number; // all matches, not only this page
}

// Translation jobs: many products of a shop translated in the background.
export type JobScope = 'list' | 'all' | 'missing';
export type JobWrite = 'empty' | 'outdated' | 'all';
export type JobState = 'queued' | 'running' | 'paused' | 'finished' | 'cancelled';

export interface JobRequest {
  shopID: number;
  fromLangID: number;
  toLangID: number;
  scope: JobScope;
  productIDs?: number[]; // only with scope "list"
  write: JobWrite;
}

export interface JobEstimate {
  products: number; // that would be sent something
  characters: number; // that would be sent, after the translation memory
  charactersFromMemory: number;
  total?: number; // the products the job would hold: its total once started
  missingSource?: number[]; // listed ids without source texts, which the job leaves out
}

export interface TranslationJob {
  id: number;
  shopID: number;
  fromLangID: number;
  toLangID: number;
  scope: JobScope;
  write: JobWrite;
  state: JobState;
  pauseReason: 'daily_cap' | null;
  total: number;
  done: number;
  failed: number;
  skipped: number;
  charactersSent: number;
  charactersFromMemory: number;
  startedBy: number;
  createdAt: string;
  startedAt: string | null;
  finishedAt: string | null;
}

export interface JobFailure {
  productID: number;
  reason: string;
}

// A term machine translation keeps as it is (`translation` null) or translates one fixed way.
export interface TranslationTerm {
  term: string;
  translation: string | null;
}

export interface TermsPair {
  shopID: number;
  sourceLangID: number;
  targetLangID: number;
}

// How many of a product's eight texts in one language are in each state.
export interface TextMarks {
  id_product: number;
  id_lang: number;
  missing: number;
  up_to_date: number;
  out_of_date: number;
  unreviewed: number;
}

export type TextState = 'missing' | 'up_to_date' | 'out_of_date';

// Where one text came from and whether it still matches its source.
export interface FieldProvenance {
  field: string;
  state: TextState;
  origin: string | null;
  machine_unreviewed: boolean;
  edited_outside: boolean;
  job_id: number | null;
  source_lang_id: number | null;
}
