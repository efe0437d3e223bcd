// Every page of the front end at a real address, as the accessibility journey and the screenshots
// visit them; `signedIn` pages are visited with a session.

export interface PageVisit {
  name: string;
  path: string;
  signedIn: boolean;
  heading: string; // the page is ready when its heading shows
  ready?: string; // … and, for a page that loads more, this button
}

export const pageVisits: PageVisit[] = [
  { name: 'sign-in', path: '/en/sign-in', signedIn: false, heading: 'Sign in' },
  { name: 'sign-up', path: '/en/sign-up', signedIn: false, heading: 'Create an account' },
  { name: 'forgot-password', path: '/en/forgot-password', signedIn: false, heading: 'Forgot your password?' },
  { name: 'verify-email-failed', path: `/en/verify-email?token=${'0'.repeat(64)}`, signedIn: false, heading: 'Confirm your e-mail address' },
  { name: 'reset-password', path: `/en/reset-password?token=${'0'.repeat(64)}`, signedIn: false, heading: 'Choose a new password' },
  { name: 'sign-in-polish', path: '/pl/sign-in', signedIn: false, heading: 'Logowanie' },
  { name: 'home', path: '/en', signedIn: true, heading: 'Start' },
  { name: 'product-texts', path: '/en/product-texts?product=1&shop=1&text_lang=1', signedIn: true, heading: 'Product texts', ready: 'Save changes' },
  { name: 'admin-users', path: '/admin/users', signedIn: true, heading: 'Users' },
  { name: 'not-found', path: '/en/no-such-page', signedIn: false, heading: 'Page not found' },
];
