-- Every table the service reads or writes. Plain CREATE TABLE IF NOT EXISTS statements, so the
-- file can be loaded again over an existing database.

CREATE TABLE IF NOT EXISTS `norvo_language` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `created_at` DATETIME(6) NOT NULL,
  `updated_at` DATETIME(6) NULL DEFAULT NULL,
  `deleted_at` DATETIME(6) NULL DEFAULT NULL,
  `name` VARCHAR(128) NOT NULL,
  `iso_code` VARCHAR(2) NOT NULL,
  `lang_code` VARCHAR(5) NOT NULL,
  `date_format` VARCHAR(32) NOT NULL,
  `date_format_short` VARCHAR(32) NOT NULL,
  `rtl` TINYINT(1) NOT NULL DEFAULT 0,
  `is_default` TINYINT(1) NOT NULL DEFAULT 0 COMMENT 'there should be only one default language',
  `active` TINYINT(1) NOT NULL DEFAULT 1,
  `flag` VARCHAR(16) NOT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_language_deleted_at` (`deleted_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `norvo_scopes` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(255) NOT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_scopes_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `norvo_components` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(255) NOT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_components_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `norvo_translations` (
  `lang_id` BIGINT UNSIGNED NOT NULL,
  `scope_id` BIGINT UNSIGNED NOT NULL,
  `component_id` BIGINT UNSIGNED NOT NULL,
  `key` VARCHAR(255) NOT NULL,
  `data` TEXT NULL DEFAULT NULL,
  PRIMARY KEY (`lang_id`, `scope_id`, `component_id`, `key`),
  KEY `idx_translations_scope_id` (`scope_id`),
  KEY `idx_translations_component_id` (`component_id`),
  CONSTRAINT `fk_translations_language` FOREIGN KEY (`lang_id`) REFERENCES `norvo_language` (`id`)
    ON UPDATE RESTRICT ON DELETE RESTRICT,
  CONSTRAINT `fk_translations_scope` FOREIGN KEY (`scope_id`) REFERENCES `norvo_scopes` (`id`)
    ON UPDATE RESTRICT ON DELETE RESTRICT,
  CONSTRAINT `fk_translations_component` FOREIGN KEY (`component_id`)
    REFERENCES `norvo_components` (`id`) ON UPDATE RESTRICT ON DELETE RESTRICT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Accounts. Verification and reset tokens are kept as the SHA-256 hex of the raw token.
CREATE TABLE IF NOT EXISTS `norvo_customers` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `email` VARCHAR(255) NOT NULL,
  `password` VARCHAR(255) NULL DEFAULT NULL,
  `first_name` VARCHAR(100) NULL DEFAULT NULL,
  `last_name` VARCHAR(100) NULL DEFAULT NULL,
  `role` VARCHAR(20) NULL DEFAULT 'user',
  `provider` VARCHAR(20) NULL DEFAULT 'local',
  `provider_id` VARCHAR(255) NULL DEFAULT NULL,
  `avatar_url` VARCHAR(500) NULL DEFAULT NULL,
  `is_active` TINYINT(1) NULL DEFAULT 1,
  `email_verified` TINYINT(1) NULL DEFAULT 0,
  `email_verification_token` VARCHAR(255) NULL DEFAULT NULL,
  `email_verification_expires` DATETIME(6) NULL DEFAULT NULL,
  `password_reset_token` VARCHAR(255) NULL DEFAULT NULL,
  `password_reset_expires` DATETIME(6) NULL DEFAULT NULL,
  `last_password_reset_request` DATETIME(6) NULL DEFAULT NULL,
  `last_login_at` DATETIME(6) NULL DEFAULT NULL,
  `lang` VARCHAR(10) NULL DEFAULT 'en',
  `created_at` DATETIME(6) NULL DEFAULT NULL,
  `updated_at` DATETIME(6) NULL DEFAULT NULL,
  `deleted_at` DATETIME(6) NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `idx_norvo_customers_email` (`email`),
  KEY `idx_norvo_customers_deleted_at` (`deleted_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The shop's own table of per-language product texts. The service reads and writes its rows but
-- never changes its structure; it is here so that local runs and tests have it.
CREATE TABLE IF NOT EXISTS `ps_product_lang` (
  `id_product` INT(10) UNSIGNED NOT NULL,
  `id_shop` INT(11) UNSIGNED NOT NULL,
  `id_lang` INT(10) UNSIGNED NOT NULL,
  `description` TEXT NULL DEFAULT NULL,
  `description_short` TEXT NULL DEFAULT NULL,
  `link_rewrite` VARCHAR(128) NOT NULL,
  `meta_description` VARCHAR(512) NULL DEFAULT NULL,
  `meta_keywords` VARCHAR(255) NULL DEFAULT NULL,
  `meta_title` VARCHAR(128) NULL DEFAULT NULL,
  `name` VARCHAR(128) NOT NULL,
  `available_now` VARCHAR(255) NULL DEFAULT NULL,
  `available_later` VARCHAR(255) NULL DEFAULT NULL,
  `delivery_in_stock` VARCHAR(255) NULL DEFAULT NULL,
  `delivery_out_stock` VARCHAR(255) NULL DEFAULT NULL,
  `usage` TEXT NULL DEFAULT NULL,
  PRIMARY KEY (`id_product`, `id_shop`, `id_lang`),
  KEY `id_lang` (`id_lang`),
  KEY `name` (`name`),
  -- The product search's index (README, "Product search"): the shop and language narrow the
  -- rows, the ids come in order, and the names are read from the index itself.
  KEY `norvo_product_search` (`id_shop`, `id_lang`, `id_product`, `name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
