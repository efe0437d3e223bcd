// Every page, by its path after the language segment. A page is either in the main bundle (the
// account pages, small and on the sign-in path) or loaded when first opened (`load`), which is how
// the larger pages of the back office stay off the sign-in path.

import type { ComponentType } from 'preact';
import { ForgotPasswordPage } from '../pages/forgot-password/ForgotPasswordPage';
import { HomePage } from '../pages/home/HomePage';
import { NotFoundPage } from '../pages/not-found/NotFoundPage';
import { ResetPasswordPage } from '../pages/reset-password/ResetPasswordPage';
import { SignInPage } from '../pages/sign-in/SignInPage';
import { SignUpPage } from '../pages/sign-up/SignUpPage';
import { VerifyEmailPage } from '../pages/verify-email/VerifyEmailPage';

export type View = { page: ComponentType } | { load: () => Promise<{ default: ComponentType }> };

export interface Route {
  path: string;
  title: string; // catalogue key of the page's title
  signedIn: boolean; // only for a signed-in user; others are sent to sign in first
  tool?: boolean; // a tool of the back office: offered only to an approved account
  view: View;
}

export const routes: Route[] = [
  { path: '', title: 'home.title', signedIn: true, view: { page: HomePage } },
  { path: 'sign-in', title: 'signin.title', signedIn: false, view: { page: SignInPage } },
  { path: 'sign-up', title: 'signup.title', signedIn: false, view: { page: SignUpPage } },
  { path: 'forgot-password', title: 'forgot.title', signedIn: false, view: { page: ForgotPasswordPage } },
  { path: 'verify-email', title: 'verify.title', signedIn: false, view: { page: VerifyEmailPage } },
  { path: 'reset-password', title: 'reset.title', signedIn: false, view: { page: ResetPasswordPage } },
  {
    path: 'product-texts',
    title: 'product.title',
    signedIn: true,
    tool: true,
    view: { load: () => import('../pages/product-texts/ProductTextsPage') },
  },
  {
    path: 'translation-jobs',
    title: 'jobs.title',
    signedIn: true,
    tool: true,
    view: { load: () => import('../pages/translation-jobs/TranslationJobsPage') },
  },
  {
    path: 'sessions',
    title: 'sessions.title',
    signedIn: true,
    view: { load: () => import('../pages/sessions/SessionsPage') },
  },
  {
    path: 'admin/users',
    title: 'admin.title',
    signedIn: true,
    view: { load: () => import('../pages/admin-users/AdminUsersPage') },
  },
  {
    path: 'admin/translation-terms',
    title: 'terms.title',
    signedIn: true,
    view: { load: () => import('../pages/translation-terms/TranslationTermsPage') },
  },
];

export const notFound: Route = {
  path: '',
  title: 'notfound.title',
  signedIn: false,
  view: { page: NotFoundPage },
};

export function findRoute(rest: string): Route {
  return routes.find((r) => r.path === rest) ?? notFound;
}
