// Every page on a wide screen: no accessibility violation of impact "serious" or "critical",
// nothing refused by the security policy.
import { wide } from '../support/browser';
import { everyPageIsAccessible } from '../support/every-page';

everyPageIsAccessible('wide', wide);
