#pragma once
// Building blocks shared by the messages.

#include <cstdint>
#include <string_view>

#include "app/templates/layout/layout.hpp"
#include "lib/html/html.hpp"

namespace emails {

// Fixed start of every footer, written before the footer's own text.
inline constexpr std::string_view kFooterStart = "© 2025 norvo. ";

// container > email-wrapper > (email-header h1, email-body, email-footer p).
void Card(html::Writer& w, std::string_view heading, const layout::Component& body,
          const layout::Component& footer);

// <p> with escaped text.
void Paragraph(html::Writer& w, std::string_view text);

// A centred button leading to href (sanitised) labelled with text.
void CenteredButton(html::Writer& w, std::string_view href, std::string_view text);

// The link shown as text, for mail readers that drop buttons.
void LinkBlock(html::Writer& w, std::string_view url);

// The fixed start and the translated footer text of the user messages.
void TranslatedFooter(html::Writer& w, uint64_t langID);

}  // namespace emails
