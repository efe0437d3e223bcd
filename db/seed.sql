-- Demo data for local runs: the two shop languages and two products. Safe to load again: rows
-- that exist are kept as they are. The service's own texts are not here: it brings every
-- database up to app/catalogue/catalogue.json by itself at start-up.

SET NAMES utf8mb4;

INSERT INTO `norvo_language`
  (`id`, `created_at`, `name`, `iso_code`, `lang_code`, `date_format`, `date_format_short`,
   `rtl`, `is_default`, `active`, `flag`)
VALUES
  (1, NOW(6), 'English', 'en', 'en-us', 'm/d/Y H:i:s', 'm/d/Y', 0, 1, 1, 'gb'),
  (2, NOW(6), 'Polski', 'pl', 'pl-pl', 'd.m.Y H:i:s', 'd.m.Y', 0, 0, 1, 'pl')
ON DUPLICATE KEY UPDATE `id` = `id`;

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
