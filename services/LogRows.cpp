/*
 * Builds the HTML text of debug-log rows: escaping, a two-cell flex row styled by message type,
 * and a level picture of an audio buffer. typeStyles and styleOf pick a row's style and default
 * category. glyphFor turns a magnitude into one of nine glyph entities for bufferPicture.
 */
#include "services/LogRows.h"

#include <array>
#include <cmath>

namespace ZK::LogRows
{
namespace
{
struct TypeStyle
{
    int type;
    const char* style;
    const char* defaultCategory;
};

constexpr const char* traceStyle = "opacity: 0.66;";

// Styles by message type; a type not listed is styled as a trace row.
constexpr std::array<TypeStyle, 6> typeStyles{{
    {0, "color: rgb(0, 0, 0);", ""},
    {2, "color: rgb(255, 0, 0); font-weight: bold;", ""},
    {3, traceStyle, ""},
    {4, "color: rgb(0, 150, 100);", "UI"},
    {6, "color: rgb(255, 50, 00);", "ZUB"},
    {7, "color: rgb(230, 0, 0);", ""},
}};

const TypeStyle& styleOf (int type)
{
    for (const auto& s : typeStyles)
        if (s.type == type)
            return s;
    // Fallback: index 2 is the Trace entry, so types such as 1 or 5 get its faded style and no
    // default category.
    return typeStyles[2];
}

// Silence, then block elements one to eight eighths high.
constexpr std::array<const char*, 9> glyphs{"&#12288;", "&#9601;", "&#9602;", "&#9603;", "&#9604;",
                                            "&#9605;",  "&#9606;", "&#9607;", "&#9608;"};

const char* glyphFor (float magnitude)
{
    // Level 1 starts at -60 dBFS, each step is 10 dB; NaN and silence fall through to the space.
    const float level = std::floor (20.0f * std::log10 (magnitude) / 10.0f + 7.0f);
    // level is floor(2·log10(m) + 7): m = 0.5 gives floor(6.398) = 6, m = 0.001 gives 1, and m = 0
    // gives minus infinity. The negated test also sends NaN here.
    if (!(level >= 1.0f))
        return glyphs[0];
    // Needs m of about 3.16 or more, so a full-scale 1.0 only reaches level 7.
    if (level >= 8.0f)
        return glyphs[8];
    return glyphs[static_cast<std::size_t> (level)];
}
} // namespace

std::string escapeHtml (std::string_view text)
{
    std::string out;
    // The output is at least as long as the input; each special character adds up to five more
    // bytes.
    out.reserve (text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // The single quote must be escaped because row puts category text inside single-quoted
        // title attributes.
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string row (std::string_view messageHtml, int type, std::string_view category, std::int64_t elapsedMs)
{
    const auto& style = styleOf (type);
    const std::string messageStyle = style.style;

    // A caller's category is escaped, while the defaults are fixed literals. For example, type 4
    // with an empty category shows UI in the UI colour.
    std::string categoryText = category.empty() ? std::string (style.defaultCategory) : escapeHtml (category);
    std::string categoryStyle = messageStyle;
    // Still empty (no caller category and no default, as for types 0, 2, 3 and 7), so the cell
    // shows elapsedMs instead.
    if (categoryText.empty())
    {
        categoryStyle = "opacity: 0.33; text-align: right;";
        categoryText = std::to_string (elapsedMs);
    }

    std::string r;
    // About 300 bytes of fixed markup; the category text appears twice, once as the title and once
    // as the text.
    r.reserve (300 + messageHtml.size() + 2 * categoryText.size());
    r += "<div style='display:flex; flex-direction: row; ";
    r += "font-size: 11px; font-family: sans-serif;";
    r += "'><div style='width: 8em; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; "
         "padding-right: 1em; ";
    r += categoryStyle;
    r += "' title='";
    r += categoryText;
    r += "'>";
    r += categoryText;
    r += "</div><div style='";
    r += messageStyle;
    r += "'>";
    r += messageHtml;
    r += "</div></div>\r\n";
    return r;
}

std::string bufferHeader (const juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const int samples = buffer.getNumSamples();
    return std::to_string (channels) + " channel" + (channels == 1 ? "" : "s") + " of " +
           std::to_string (samples) + " sample" + (samples == 1 ? "" : "s");
}

std::string bufferPicture (const juce::AudioBuffer<float>& buffer)
{
    // Eight segments of floor(N / 8) samples; a remainder at the end is not drawn.
    const int length = static_cast<int> (std::floor (static_cast<float> (buffer.getNumSamples()) * 0.125f));
    // For example, 100 samples give length 12, so the segments cover samples 0 to 95 and samples
    // 96 to 99 are not drawn.
    std::string picture = "Ch. 1 ";
    // With no channels, each segment is drawn from a magnitude of 0, which gives the silent glyph.
    for (int k = 0; k < 8; ++k)
        picture +=
            glyphFor (buffer.getNumChannels() > 0 ? buffer.getMagnitude (0, k * length, length) : 0.0f);
    return picture;
}

} // namespace ZK::LogRows
