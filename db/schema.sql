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
