// Every route of the service that the page uses, with its reply type. Components call these and
// never fetch themselves.

import { call, callSigned, type Result } from './http';
import type {
  AdminAction,
  AdminFilter,
  AdminUser,
  AuditEntry,
  AuthResponse,
  Envelope,
  Language,
  MessageReply,
  ProductHit,
  ProductText,
  FieldProvenance,
  Found,
  JobEstimate,
  JobFailure,
  JobRequest,
  Paged,
  Shop,
  RegisterRequest,
  SessionInfo,
  Settings,
  TermsPair,
  TextMarks,
  TranslationJob,
  TranslationTerm,
  TranslationTree,
  UserSession,
} from './types';

const auth = '/api/v1/public/auth';
const productText = '/api/v1/restricted/product-description';

export interface ProductKey {
  product: number;
  shop: number;
  lang: number;
}

function productQuery(k: ProductKey): string {
  return `productID=${k.product}&productShopID=${k.shop}&productLangID=${k.lang}`;
}

const admin = '/api/v1/restricted/admin';
const jobs = '/api/v1/restricted/translation-jobs';

function query(values: Record<string, string | number>): string {
  const parts = Object.entries(values)
    .filter(([, v]) => v !== '')
    .map(([k, v]) => `${k}=${encodeURIComponent(String(v))}`);
  return parts.length > 0 ? `?${parts.join('&')}` : '';
}

export const api = {
  settings: (): Promise<Result<Envelope<Settings>>> => call('GET', '/api/v1/settings'),
  languages: (): Promise<Result<Envelope<Language[]>>> => call('GET', '/api/v1/langs'),
  translations: (langId: number, scope: string): Promise<Result<Envelope<TranslationTree>>> =>
    call(
      'GET',
      `/api/v1/translations?lang_id=${encodeURIComponent(String(langId))}&scope=${encodeURIComponent(scope)}`,
    ),

  login: (email: string, password: string): Promise<Result<AuthResponse>> =>
    call('POST', `${auth}/login`, { email, password }),
  register: (body: RegisterRequest): Promise<Result<MessageReply>> => call('POST', `${auth}/register`, body),
  completeRegistration: (token: string): Promise<Result<AuthResponse>> =>
    call('POST', `${auth}/complete-registration`, { token }),
  forgotPassword: (email: string): Promise<Result<MessageReply>> =>
    call('POST', `${auth}/forgot-password`, { email }),
  // A new verification link, if an unverified account has the address (the old link stops working).
  resendVerification: (email: string): Promise<Result<MessageReply>> =>
    call('POST', `${auth}/resend-verification`, { email }),
  resetPassword: (token: string, password: string): Promise<Result<MessageReply>> =>
    call('POST', `${auth}/reset-password`, { token, password }),
  logout: (): Promise<Result<MessageReply>> => call('POST', `${auth}/logout`),
  me: (): Promise<Result<{ user: UserSession; approved: boolean }>> => callSigned('GET', `${auth}/me`),
  // The account's live sessions, and the ways to end them; ending all signs this browser out too.
  sessions: (): Promise<Result<{ items: SessionInfo[]; count: number }>> => callSigned('GET', `${auth}/sessions`),
  endSession: (id: number): Promise<Result<MessageReply>> => callSigned('POST', `${auth}/sessions/end`, { id }),
  endOtherSessions: (): Promise<Result<MessageReply>> => callSigned('POST', `${auth}/sessions/end-others`),
  signOutEverywhere: (): Promise<Result<MessageReply>> => callSigned('POST', `${auth}/sessions/end-all`),

  shops: (): Promise<Result<Found<Shop>>> => callSigned('GET', `${productText}/shops`),
  // Products of a shop and language whose name contains q, or whose id is q.
  searchProducts: (q: { shop: number; lang: number; q: string; limit: number; offset: number }): Promise<
    Result<Found<ProductHit>>
  > =>
    callSigned(
      'GET',
      `${productText}/search${query({ productShopID: q.shop, productLangID: q.lang, q: q.q, limit: q.limit, offset: q.offset })}`,
    ),
  productText: (k: ProductKey): Promise<Result<ProductText>> =>
    callSigned('GET', `${productText}/get-product-description?${productQuery(k)}`),
  // Only the fields given are written; a language without texts gets its row.
  saveProductText: (k: ProductKey, changes: Record<string, string>): Promise<Result<MessageReply>> =>
    callSigned('POST', `${productText}/save-product-description?${productQuery(k)}`, changes),
  // The texts of one language machine-translated into another; nothing is stored.
  translateProductText: (k: ProductKey, to: number, signal?: AbortSignal): Promise<Result<ProductText>> =>
    callSigned(
      'GET',
      `${productText}/translate-product-description?productID=${k.product}&productShopID=${k.shop}` +
        `&productFromLangID=${k.lang}&productToLangID=${to}`,
      undefined,
      signal,
    ),
  // Per listed product and language, how many texts are missing, up to date, out of date, unreviewed.
  textMarks: (shop: number, products: readonly number[]): Promise<Result<Found<TextMarks>>> =>
    callSigned('GET', `${productText}/text-marks${query({ productShopID: shop, productIDs: products.join(',') })}`),
  // The products with texts out of date or unreviewed in a language, by id after `after`.
  needingAttention: (q: { shop: number; lang: number; after: number; limit: number }): Promise<Result<Found<TextMarks>>> =>
    callSigned(
      'GET',
      `${productText}/needing-attention${query({ productShopID: q.shop, productLangID: q.lang, after: q.after, limit: q.limit })}`,
    ),
  textProvenance: (k: ProductKey): Promise<Result<{ items: FieldProvenance[] }>> =>
    callSigned('GET', `${productText}/text-provenance?${productQuery(k)}`),
  // The machine-written texts of the fields named (all when none are) marked reviewed.
  markReviewed: (k: ProductKey, fields?: readonly string[]): Promise<Result<MessageReply & { marked: number }>> =>
    callSigned('POST', `${productText}/mark-reviewed?${productQuery(k)}`, fields ? { fields } : {}),
  adminUsers: (q: { search: string; filter: AdminFilter; limit: number; offset: number }): Promise<
    Result<Paged<AdminUser>>
  > => callSigned('GET', `${admin}/users${query(q)}`),
  adminUser: (id: number): Promise<Result<{ user: AdminUser }>> => callSigned('GET', `${admin}/user${query({ id })}`),
  adminTrail: (id: number, offset = 0): Promise<Result<Paged<AuditEntry>>> =>
    callSigned('GET', `${admin}/user/trail${query({ id, limit: 20, offset })}`),
  // The audit rows of service-wide actions (no account), newest first.
  adminServiceTrail: (offset = 0, limit = 20): Promise<Result<Paged<AuditEntry>>> =>
    callSigned('GET', `${admin}/service-trail${query({ limit, offset })}`),
  // The terms list of a shop and language pair, and its replacement.
  translationTerms: (p: TermsPair): Promise<Result<{ terms: TranslationTerm[] }>> =>
    callSigned('GET', `${admin}/translation-terms${query({ ...p })}`),
  saveTranslationTerms: (
    body: TermsPair & { terms: TranslationTerm[] },
  ): Promise<Result<{ message: string; count: number }>> => callSigned('POST', `${admin}/translation-terms/save`, body),
  adminAction: (action: AdminAction, id: number): Promise<Result<{ message: string; user: AdminUser }>> =>
    callSigned('POST', `${admin}/user/${action}`, { id }),

  // What a job would send to Cloud Translation (nothing is sent), and the job itself.
  estimateJob: (r: JobRequest): Promise<Result<JobEstimate>> => callSigned('POST', `${jobs}/estimate`, r),
  startJob: (r: JobRequest): Promise<Result<{ job: TranslationJob }>> => callSigned('POST', `${jobs}/start`, r),
  // Newest first.
  jobs: (q: { limit: number; offset: number }): Promise<Result<{ jobs: TranslationJob[]; total: number }>> =>
    callSigned('GET', `${jobs}${query(q)}`),
  jobFailures: (id: number): Promise<Result<{ failures: JobFailure[] }>> =>
    callSigned('GET', `${jobs}/job/failures${query({ id })}`),
  cancelJob: (id: number): Promise<Result<{ job: TranslationJob }>> => callSigned('POST', `${jobs}/job/cancel`, { id }),
  // The failed products queued again.
  retryJob: (id: number): Promise<Result<{ job: TranslationJob }>> => callSigned('POST', `${jobs}/job/retry`, { id }),

  // Google sign-in is a full-page visit: the service answers with a redirect to Google.
  googleSignInPath: `${auth}/google`,
};
