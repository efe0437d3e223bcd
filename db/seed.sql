-- Starting data: the two shop languages, the back-end scope and components, and the English and
-- Polish texts of every message the service sends. Safe to load again: languages, scopes and
-- components that exist are kept as they are; back-end texts are brought back to these values.
-- Texts are printf-style formats, so a literal percent sign must be written as %%.

SET NAMES utf8mb4;

INSERT INTO `norvo_language`
  (`id`, `created_at`, `name`, `iso_code`, `lang_code`, `date_format`, `date_format_short`,
   `rtl`, `is_default`, `active`, `flag`)
VALUES
  (1, NOW(6), 'English', 'en', 'en-us', 'm/d/Y H:i:s', 'm/d/Y', 0, 1, 1, 'gb'),
  (2, NOW(6), 'Polski', 'pl', 'pl-pl', 'd.m.Y H:i:s', 'd.m.Y', 0, 0, 1, 'pl')
ON DUPLICATE KEY UPDATE `id` = `id`;

INSERT INTO `norvo_scopes` (`name`) VALUES ('Backend')
ON DUPLICATE KEY UPDATE `name` = `name`;

INSERT INTO `norvo_components` (`name`)
VALUES ('be'), ('error'), ('email'), ('auth'), ('product_description')
ON DUPLICATE KEY UPDATE `name` = `name`;

CREATE TEMPORARY TABLE `seed_texts` (
  `lang_id` BIGINT UNSIGNED NOT NULL,
  `component` VARCHAR(255) NOT NULL,
  `key` VARCHAR(255) NOT NULL,
  `data` TEXT NOT NULL
) DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

INSERT INTO `seed_texts` (`lang_id`, `component`, `key`, `data`) VALUES
  -- Envelope and language service messages.
  (1, 'be', 'message_ok', 'OK'),
  (2, 'be', 'message_ok', 'OK'),
  (1, 'be', 'message_nok', 'Something went wrong'),
  (2, 'be', 'message_nok', 'Coś poszło nie tak'),
  (1, 'be', 'langs_loaded', 'Translations reloaded'),
  (2, 'be', 'langs_loaded', 'Tłumaczenia zostały przeładowane'),
  (1, 'be', 'langs_not_loaded', 'Translations could not be reloaded'),
  (2, 'be', 'langs_not_loaded', 'Nie udało się przeładować tłumaczeń'),
  (1, 'be', 'translations_loaded', 'Translations loaded'),
  (2, 'be', 'translations_loaded', 'Tłumaczenia zostały wczytane'),
  (1, 'be', 'translations_not_loaded', 'Translations not found for the given language, scope or component'),
  (2, 'be', 'translations_not_loaded', 'Nie znaleziono tłumaczeń dla podanego języka, zakresu lub komponentu'),

  -- Error replies.
  (1, 'error', 'err_invalid_body', 'Invalid request body'),
  (2, 'error', 'err_invalid_body', 'Nieprawidłowa treść żądania'),
  (1, 'error', 'err_invalid_credentials', 'Invalid e-mail or password'),
  (2, 'error', 'err_invalid_credentials', 'Nieprawidłowy adres e-mail lub hasło'),
  (1, 'error', 'err_not_authenticated', 'You are not signed in'),
  (2, 'error', 'err_not_authenticated', 'Nie jesteś zalogowany'),
  (1, 'error', 'err_user_not_found', 'User not found'),
  (2, 'error', 'err_user_not_found', 'Nie znaleziono użytkownika'),
  (1, 'error', 'err_user_inactive', 'This account is inactive'),
  (2, 'error', 'err_user_inactive', 'To konto jest nieaktywne'),
  (1, 'error', 'err_email_not_verified', 'Your e-mail address has not been verified yet'),
  (2, 'error', 'err_email_not_verified', 'Twój adres e-mail nie został jeszcze zweryfikowany'),
  (1, 'error', 'err_email_exists', 'An account with this e-mail address already exists'),
  (2, 'error', 'err_email_exists', 'Konto z tym adresem e-mail już istnieje'),
  (1, 'error', 'err_invalid_token', 'Invalid token'),
  (2, 'error', 'err_invalid_token', 'Nieprawidłowy token'),
  (1, 'error', 'err_token_expired', 'The token has expired'),
  (2, 'error', 'err_token_expired', 'Token wygasł'),
  (1, 'error', 'err_first_last_name_required', 'First and last name are required'),
  (2, 'error', 'err_first_last_name_required', 'Imię i nazwisko są wymagane'),
  (1, 'error', 'err_email_required', 'E-mail address is required'),
  (2, 'error', 'err_email_required', 'Adres e-mail jest wymagany'),
  (1, 'error', 'err_invalid_email', 'Enter a plain e-mail address such as name@example.com'),
  (2, 'error', 'err_invalid_email', 'Podaj zwykły adres e-mail, na przykład nazwa@example.com'),
  (1, 'error', 'err_email_password_required', 'E-mail address and password are required'),
  (2, 'error', 'err_email_password_required', 'Adres e-mail i hasło są wymagane'),
  (1, 'error', 'err_token_required', 'Token is required'),
  (2, 'error', 'err_token_required', 'Token jest wymagany'),
  (1, 'error', 'err_refresh_token_required', 'Refresh token is required'),
  (2, 'error', 'err_refresh_token_required', 'Token odświeżania jest wymagany'),
  (1, 'error', 'err_invalid_reset_token', 'Invalid password reset link'),
  (2, 'error', 'err_invalid_reset_token', 'Nieprawidłowy link do resetowania hasła'),
  (1, 'error', 'err_reset_token_expired', 'The password reset link has expired'),
  (2, 'error', 'err_reset_token_expired', 'Link do resetowania hasła wygasł'),
  (1, 'error', 'err_passwords_do_not_match', 'Passwords do not match'),
  (2, 'error', 'err_passwords_do_not_match', 'Hasła nie są zgodne'),
  (1, 'error', 'err_invalid_password', 'The password must be at least 10 characters long and contain a lower-case letter, an upper-case letter and a digit'),
  (2, 'error', 'err_invalid_password', 'Hasło musi mieć co najmniej 10 znaków i zawierać małą literę, wielką literę oraz cyfrę'),
  (1, 'error', 'err_token_password_required', 'Token and password are required'),
  (2, 'error', 'err_token_password_required', 'Token i hasło są wymagane'),
  (1, 'error', 'err_invalid_verification_token', 'Invalid verification link'),
  (2, 'error', 'err_invalid_verification_token', 'Nieprawidłowy link weryfikacyjny'),
  (1, 'error', 'err_verification_token_expired', 'The verification link has expired'),
  (2, 'error', 'err_verification_token_expired', 'Link weryfikacyjny wygasł'),
  (1, 'error', 'err_bad_attribute', 'Invalid attribute'),
  (2, 'error', 'err_bad_attribute', 'Nieprawidłowy atrybut'),
  (1, 'error', 'err_bad_field', 'This field cannot be updated'),
  (2, 'error', 'err_bad_field', 'Tego pola nie można zmienić'),
  (1, 'error', 'err_invalid_html', 'The text is not valid XHTML'),
  (2, 'error', 'err_invalid_html', 'Tekst nie jest poprawnym dokumentem XHTML'),
  (1, 'error', 'err_openai_response_fail', 'The translation service failed; please try again later'),
  (2, 'error', 'err_openai_response_fail', 'Usługa tłumaczenia zawiodła; spróbuj ponownie później'),
  (1, 'error', 'err_openai_bad_output', 'The translation service returned an unusable answer; please try again later'),
  (2, 'error', 'err_openai_bad_output', 'Usługa tłumaczenia zwróciła nieprawidłową odpowiedź; spróbuj ponownie później'),
  (1, 'error', 'err_product_not_found', 'This product has no texts in this shop and language yet'),
  (2, 'error', 'err_product_not_found', 'Ten produkt nie ma jeszcze tekstów w tym sklepie i języku'),
  (1, 'error', 'err_field_too_long', 'The field %s is too long'),
  (2, 'error', 'err_field_too_long', 'Pole %s jest za długie'),
  (1, 'error', 'err_element_not_allowed', 'The element %s is not allowed in product texts'),
  (2, 'error', 'err_element_not_allowed', 'Element %s jest niedozwolony w tekstach produktu'),
  (1, 'error', 'err_attribute_not_allowed', 'The attribute %s or its address is not allowed in product texts'),
  (2, 'error', 'err_attribute_not_allowed', 'Atrybut %s lub jego adres jest niedozwolony w tekstach produktu'),
  (1, 'error', 'err_internal_server_error', 'Internal server error'),
  (2, 'error', 'err_internal_server_error', 'Wewnętrzny błąd serwera'),

  -- Account messages.
  (1, 'auth', 'auth_registration_successful', 'Registration successful. Please check your e-mail to verify your account.'),
  (2, 'auth', 'auth_registration_successful', 'Rejestracja zakończona pomyślnie. Sprawdź skrzynkę e-mail, aby zweryfikować konto.'),
  (1, 'auth', 'auth_logged_out_successfully', 'You have been signed out'),
  (2, 'auth', 'auth_logged_out_successfully', 'Zostałeś wylogowany'),
  (1, 'auth', 'auth_if_account_exists', 'If an account with this e-mail address exists, we have sent a message with further instructions'),
  (2, 'auth', 'auth_if_account_exists', 'Jeśli konto z tym adresem e-mail istnieje, wysłaliśmy wiadomość z dalszymi instrukcjami'),
  (1, 'auth', 'auth_password_reset_successfully', 'Your password has been changed'),
  (2, 'auth', 'auth_password_reset_successfully', 'Twoje hasło zostało zmienione'),

  -- Product descriptions.
  (1, 'product_description', 'successfully_updated_fields', 'Product description saved'),
  (2, 'product_description', 'successfully_updated_fields', 'Opis produktu został zapisany'),

  -- E-mail messages.
  (1, 'email', 'email_verification_subject', 'Verify your e-mail address'),
  (2, 'email', 'email_verification_subject', 'Potwierdź swój adres e-mail'),
  (1, 'email', 'email_verification_title', 'Verify your e-mail address'),
  (2, 'email', 'email_verification_title', 'Potwierdź swój adres e-mail'),
  (1, 'email', 'email_password_reset_subject', 'Reset your password'),
  (2, 'email', 'email_password_reset_subject', 'Zresetuj hasło'),
  (1, 'email', 'email_password_reset_title', 'Reset your password'),
  (2, 'email', 'email_password_reset_title', 'Zresetuj hasło'),
  (1, 'email', 'email_admin_notification_title', 'New user registered'),
  (2, 'email', 'email_admin_notification_title', 'Zarejestrował się nowy użytkownik'),
  (1, 'email', 'email_greeting', 'Hello,'),
  (2, 'email', 'email_greeting', 'Dzień dobry,'),
  (1, 'email', 'email_verification_message1', 'Thank you for signing up. Please confirm your e-mail address by clicking the button below.'),
  (2, 'email', 'email_verification_message1', 'Dziękujemy za rejestrację. Potwierdź swój adres e-mail, klikając poniższy przycisk.'),
  (1, 'email', 'email_verify_button', 'Verify e-mail address'),
  (2, 'email', 'email_verify_button', 'Potwierdź adres e-mail'),
  (1, 'email', 'email_password_reset_message1', 'We received a request to reset the password of your account. Click the button below to choose a new password.'),
  (2, 'email', 'email_password_reset_message1', 'Otrzymaliśmy prośbę o zresetowanie hasła do Twojego konta. Kliknij poniższy przycisk, aby ustawić nowe hasło.'),
  (1, 'email', 'email_reset_button', 'Reset password'),
  (2, 'email', 'email_reset_button', 'Zresetuj hasło'),
  (1, 'email', 'email_or_copy', 'If the button does not work, copy this link into your browser:'),
  (2, 'email', 'email_or_copy', 'Jeśli przycisk nie działa, skopiuj ten link do przeglądarki:'),
  (1, 'email', 'email_verification_note', 'The link is valid for 24 hours.'),
  (2, 'email', 'email_verification_note', 'Link jest ważny przez 24 godziny.'),
  (1, 'email', 'email_ignore', 'If you did not create an account, you can ignore this message.'),
  (2, 'email', 'email_ignore', 'Jeśli nie zakładałeś konta, zignoruj tę wiadomość.'),
  (1, 'email', 'email_warning_title', 'Important:'),
  (2, 'email', 'email_warning_title', 'Ważne:'),
  (1, 'email', 'email_password_reset_warning', 'The link is valid for one hour and can be used only once.'),
  (2, 'email', 'email_password_reset_warning', 'Link jest ważny przez godzinę i można go użyć tylko raz.'),
  (1, 'email', 'email_ignore_reset', 'If you did not ask for a password reset, you can ignore this message; your password stays unchanged.'),
  (2, 'email', 'email_ignore_reset', 'Jeśli nie prosiłeś o zresetowanie hasła, zignoruj tę wiadomość; Twoje hasło pozostanie bez zmian.'),
  (1, 'email', 'email_footer', 'All rights reserved.'),
  (2, 'email', 'email_footer', 'Wszelkie prawa zastrzeżone.');

INSERT INTO `norvo_translations` (`lang_id`, `scope_id`, `component_id`, `key`, `data`)
SELECT t.`lang_id`, s.`id`, c.`id`, t.`key`, t.`data`
FROM `seed_texts` t
JOIN `norvo_scopes` s ON s.`name` = 'Backend'
JOIN `norvo_components` c ON c.`name` = t.`component`
ON DUPLICATE KEY UPDATE `data` = VALUES(`data`);

DROP TEMPORARY TABLE `seed_texts`;

-- Two demo products of shop 1 in English, with mark-up in their descriptions, for local runs.
-- Rows that exist are kept as they are.
INSERT INTO `ps_product_lang`
  (`id_product`, `id_shop`, `id_lang`, `description`, `description_short`, `link_rewrite`,
   `meta_description`, `meta_keywords`, `meta_title`, `name`, `available_now`, `available_later`,
   `delivery_in_stock`, `delivery_out_stock`, `usage`)
VALUES
  (1, 1, 1,
   '<p>A hand-thrown <strong>stoneware mug</strong> with a speckled glaze.</p><ul><li>Holds 350 ml</li><li>Dishwasher &amp; microwave safe</li></ul><p><img src="/img/mug.jpg" alt="A speckled mug" /></p>',
   '<p>Stoneware mug, 350 ml.</p>', 'stoneware-mug',
   'A hand-thrown stoneware mug with a speckled glaze.', 'mug, stoneware, ceramic',
   'Stoneware mug', 'Stoneware mug', 'In stock', 'Back in two weeks', '1-2 days', '2-3 weeks',
   '<p>Rinse before first use. Avoid sudden changes of temperature.</p>'),
  (2, 1, 1,
   '<p>A set of <em>salt &amp; pepper</em> mills in oiled beech.</p><p>Ceramic grinders, adjustable from fine to coarse.<br />Refill from the top.</p>',
   '<p>Beech salt and pepper mills.</p>', 'salt-pepper-mills',
   'Salt & pepper mills in oiled beech with ceramic grinders.', 'salt, pepper, mill, beech',
   'Salt & pepper mills', 'Salt & Pepper mills', 'In stock', 'Available on order', '1-2 days',
   '1 month', '<p>Turn the knob on top <!-- clockwise -->to set the grind.</p>')
ON DUPLICATE KEY UPDATE `id_product` = `id_product`;
