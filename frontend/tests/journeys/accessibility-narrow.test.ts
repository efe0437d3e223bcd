// Every page at 360 px: accessible as on a wide screen, and nothing wider than the screen.
import { narrow } from '../support/browser';
import { everyPageIsAccessible } from '../support/every-page';

everyPageIsAccessible('360 px', narrow);
