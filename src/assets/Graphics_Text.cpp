// Text layout and drawing: see Graphics_Text.h.
#include "assets/Graphics_Text.h"

#include <cmath>
#include <cstring>

#include "assets/Font_Main.h"
#include "base/Common.h"
#include "base/MemoryManager.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "graphics/textures/Graphics_Texture.h"

// Starts at -1, the built-in font. Text_SetFont stores an index here only when Font_Exists accepts
// it, and ChooseFont checks it again at each use, so a font deleted later falls back to the
// built-in one.
int32_t g_TextFont = -1;
CFontFW* g_TextDefaultFont = nullptr;
int32_t g_TextHAlign = 0;
int32_t g_TextVAlign = 0;
// Written by ChooseFont at the start of every split, measure and draw, so it always names the font
// of the last text operation.
CFontFW* g_TextMeasureFont = nullptr;

namespace {

// The built-in font's image and its texture-table entry.
SDeviceTexture* s_DefaultFontImage = nullptr;
// Stays -1 while no texture-table entry was made for the built-in image; Text_Shutdown frees the
// entry only when it is 0 or more.
int32_t s_DefaultFontTexture = -1;
constexpr int BUILTIN_FONT_IMAGE = 15;

// The font of the operation under way: the current font while it exists,
// else the built-in one.
CFontFW* ChooseFont()
{
    // The index is checked at each call rather than once in Text_SetFont, because a font can be
    // deleted between calls. Text_CreateDefaultFont builds the built-in font only the first time.
    g_TextMeasureFont = Font_Exists(g_TextFont) ? Font_Get(g_TextFont) : Text_CreateDefaultFont();
    return g_TextMeasureFont;
}

// A negative separation means the font's own line height, measured on the one-character text "M".
// Any value of 0 or more is used as given, 0 included, which stacks every line at the same y.
int32_t Separation(CFontFW* font, int32_t separation)
{
    static const uint16_t M[] = {'M', 0};
    return separation < 0 ? font->GetLineHeight(M) : separation;
}

// Cuts the buffer in place at each CR (13) or LF (10) by writing 0 over the break, so every line
// points into the one buffer. Two breaks in a row give an empty line, but a CR LF or LF CR pair
// counts as one break. A break at the very end adds no empty line, because the loop stops once
// start reaches n. For example "a\r\nb" gives "a" and "b", while "a\n\nb" gives "a", "" and "b".
void SplitUnwrapped(uint16_t* buffer, int32_t n, TStringList* list)
{
    int32_t start = 0;
    uint16_t previousBreak = 0;
    while (start < n) {
        int32_t end = start;
        while (end < n && buffer[end] != 13 && buffer[end] != 10) ++end;
        // A CR LF or LF CR pair is one break.
        if (end == start && ((buffer[start] == 10 && previousBreak == 13) || (buffer[start] == 13 && previousBreak == 10))) {
            ++start;
            previousBreak = 0;
            continue;
        }
        // Remembers which break ended this line, so the next pass can tell a CR LF pair from two
        // separate breaks. At the end of the text it is 0.
        previousBreak = end < n ? buffer[end] : 0;
        buffer[end] = 0;
        list->Append(buffer + start);
        start = end + 1;
    }
}

// `buffer` has room for n more codes than it holds: each inserted space
// ends a line that took at least one character.
void SplitWrapped(CFontFW* font, uint16_t* buffer, int32_t n, int32_t width, TStringList* list)
{
    // Only code 13 ends a line early in this path; every other code, LF included, is measured by
    // its shift.
    int32_t start = 0;
    while (start < n) {
        int32_t j = start;
        while (j < n && buffer[j] == 32) ++j; // leading spaces stay but are not measured
        // Adds character shifts until the sum reaches the width. With width 10 and shifts of 4 the
        // sum goes 4, 8, 12, and the loop stops three characters in.
        int64_t sum = 0;
        while (j < n) {
            if (sum >= width || buffer[j] == 13) break;
            sum += font->GetShift(buffer[j]);
            ++j;
        }
        // Backs off the character that pushed the sum past the width. In the 4, 8, 12 example the
        // line keeps two characters. A sum exactly equal to the width keeps them all, so with
        // shifts of 5 both characters stay.
        if (sum > width) --j; // the last measured character does not fit
        int32_t end;
        if (j < n && buffer[j] == 13) {
            end = j;
        } else if (j == start) {
            // Only reached when the first measured character does not fit, either because the
            // width is 0 or less or because that one shift is wider than the width. The rest of
            // the text then gets no lines.
            return; // not even one character fits
        } else if (j != n && buffer[j] != 32) {
            // The break falls inside a word: at the space before it, or,
            // when the word began the line, inside the word.
            int32_t k = j - 1;
            while (k > start && buffer[k] != 32) --k;
            // Breaks at the space found before the word. That space becomes the line's terminator,
            // and the word starts the next line.
            if (k > start) {
                end = k;
            } else {
                // A word wider than the whole line is cut where it overflows. The tail, its 0
                // terminator included (n - j + 1 codes), moves up one place, and the new space
                // becomes this line's terminator. Split allocates n spare codes for this, and each
                // insertion consumes one.
                std::memmove(buffer + j + 1, buffer + j, (size_t)(n - j + 1) * sizeof(uint16_t));
                buffer[j] = 32;
                ++n;
                end = j;
            }
        } else {
            end = j;
        }
        while (end > start && buffer[end - 1] == 32) --end;
        // Trailing spaces are trimmed. A line left empty (only spaces, or a CR right at the start)
        // adds nothing and moves on by one code, so wrapped text never yields an empty line.
        if (end == start) {
            start = end + 1;
            continue;
        }
        buffer[end] = 0;
        list->Append(buffer + start);
        start = end + 1;
    }
}

// Splits with the font of the operation; the list is emptied first when
// there is text.
void Split(CFontFW* font, const char* text, int32_t width, TStringList* list)
{
    // A null text leaves the list untouched, old lines and all. Any other text clears it first.
    if (text == nullptr) return;
    list->Clear();
    // The "#" rewrite works on a copy: the caller's text stays as it is.
    char* copy = MemStrDup(text);
    // The "#" rewrite runs on the copy, which is freed once the codes are read into the 16-bit
    // buffer.
    Common_HashToNewline(copy);
    const int32_t n = UTF8_CountChars(copy);
    // Room for the n codes and their terminator, plus n spare codes, which SplitWrapped uses when
    // it cuts inside a word.
    list->buffer = static_cast<uint16_t*>(MemoryManager_Alloc(((size_t)n * 2 + 2) * sizeof(uint16_t)));
    const char* cursor = copy;
    for (int32_t i = 0; i < n; ++i) list->buffer[i] = UTF8_ReadChar(&cursor);
    list->buffer[n] = 0;
    MemoryManager_Free(copy);
    // Any negative width is treated as TEXT_NO_WRAP, so it splits only at breaks.
    if (width < 0) width = TEXT_NO_WRAP;
    if (width == TEXT_NO_WRAP) SplitUnwrapped(list->buffer, n, list);
    else SplitWrapped(font, list->buffer, n, width, list);
}

// Shifts the first line up by half of the block (middle) or by all of it (bottom). The product is
// computed in integers first: separation 20 with 3 lines moves a middle-aligned text up by 30.
void VerticalShift(int32_t separation, int32_t lines, float* y)
{
    if (g_TextVAlign == 1) *y -= (float)(separation * lines / 2);
    else if (g_TextVAlign == 2) *y -= (float)(separation * lines);
}

int32_t LineOffset(CFontFW* font, const uint16_t* line)
{
    if (g_TextHAlign == 0) return 0;
    const int32_t w = font->TextWidth(line);
    return g_TextHAlign == 1 ? -(w / 2) : -w;
}

// Lays out the lines and calls draw once for each line that is not empty. Empty lines are not
// drawn, but they still move y down by one separation.
template <typename DrawLine>
void DrawLines(float x, float y, const char* text, int32_t separation, int32_t width, DrawLine draw)
{
    CFontFW* font = ChooseFont();
    TStringList lines;
    Split(font, text, width, &lines);
    separation = Separation(font, separation);
    VerticalShift(separation, lines.count, &y);
    for (TStringNode* node = lines.first; node; node = node->next) {
        if (node->line[0] != 0) draw(font, x + (float)LineOffset(font, node->line), y, node->line);
        y += (float)separation;
    }
}

// Like DrawLines, but each line step is rotated and scaled. The angle is in degrees. Going down
// one line moves by (sin, cos) times yscale times the separation, so at angle 0 the step is (0,
// separation × yscale). The horizontal alignment offset h is the line width times xscale, moved
// along the rotated baseline (cos, -sin).
template <typename DrawLine>
void DrawLinesTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle, DrawLine draw)
{
    CFontFW* font = ChooseFont();
    TStringList lines;
    Split(font, text, width, &lines);
    separation = Separation(font, separation);
    const double a = (double)angle * 3.1415927 / 180.0;
    const double s = std::sin(a), c = std::cos(a);
    const double stepX = s * yscale * separation, stepY = c * yscale * separation;
    double px = x, py = y;
    if (g_TextVAlign == 1) {
        px -= lines.count * stepX / 2;
        py -= lines.count * stepY / 2;
    } else if (g_TextVAlign == 2) {
        px -= lines.count * stepX;
        py -= lines.count * stepY;
    }
    for (TStringNode* node = lines.first; node; node = node->next) {
        if (node->line[0] != 0) {
            double h = 0;
            if (g_TextHAlign != 0) {
                const double w = font->TextWidth(node->line);
                h = g_TextHAlign == 1 ? -(w * xscale * 0.5) : -(w * xscale);
            }
            draw(font, (float)(px + h * c), (float)(py - h * s), node->line);
        }
        px += stepX;
        py += stepY;
    }
}

} // namespace

// Frees every node, then the shared buffer. Any line pointer taken from the list before this is
// invalid afterwards.
void TStringList::Clear()
{
    for (TStringNode* node = first; node;) {
        TStringNode* next = node->next;
        MemoryManager_Free(node);
        node = next;
    }
    first = last = nullptr;
    count = 0;
    MemoryManager_Free(buffer);
    buffer = nullptr;
}

// The node points into the caller's buffer and does not copy the line, so the list must outlive no
// buffer and the buffer must outlive the node.
void TStringList::Append(uint16_t* line)
{
    auto* node = static_cast<TStringNode*>(MemoryManager_Alloc(sizeof(TStringNode)));
    node->line = line;
    if (last) last->next = node;
    else first = node;
    last = node;
    ++count;
}

// Built once and kept until Text_Shutdown. When the built-in image cannot be made, the font gets
// texture -1: it still measures text but draws nothing.
CFontFW* Text_CreateDefaultFont()
{
    if (g_TextDefaultFont == nullptr) {
        // The image is one of the runner's built-in images; without a device
        // (or the image) the font still measures text but draws nothing.
        if (s_DefaultFontImage == nullptr) s_DefaultFontImage = TexturesM_CreateBuiltin(BUILTIN_FONT_IMAGE);
        s_DefaultFontTexture = s_DefaultFontImage ? Texture_CreateFromDeviceTexture(s_DefaultFontImage, 256, 128) : -1;
        g_TextDefaultFont = new CFontFW(g_DefaultFontGlyphs, 32, 136, s_DefaultFontTexture);
    }
    return g_TextDefaultFont;
}

// An index that names no font selects the built-in font, which is made right away, so later
// measuring never has to build it in the middle of an operation.
void Text_SetFont(int32_t font)
{
    if (Font_Exists(font)) {
        g_TextFont = font;
        return;
    }
    Text_CreateDefaultFont();
    g_TextFont = -1;
}

// Any value other than 1 or 2 becomes 0, so the layout code only ever sees 0, 1 or 2.
void Text_SetHAlign(int32_t value) { g_TextHAlign = value == 1 || value == 2 ? value : 0; }
void Text_SetVAlign(int32_t value) { g_TextVAlign = value == 1 || value == 2 ? value : 0; }

void Text_SplitLines(const char* text, int32_t width, TStringList* list) { Split(ChooseFont(), text, width, list); }

// The separation argument is ignored: the result is the widest line's TextWidth, and 0 when the
// text is null or has no lines.
float Text_Width(const char* text, int32_t, int32_t width)
{
    CFontFW* font = ChooseFont();
    TStringList lines;
    Split(font, text, width, &lines);
    int32_t widest = 0;
    for (TStringNode* node = lines.first; node; node = node->next) {
        const int32_t w = font->TextWidth(node->line);
        if (w > widest) widest = w;
    }
    return (float)widest;
}

// The first line counts at the height of "M", and each further line adds one separation. With "M"
// 16 high and 3 lines, separation -1 gives 16 + 16 × 2 = 48, and separation 20 gives 16 + 20 × 2 =
// 56.
int32_t Text_Height(const char* text, int32_t separation, int32_t width)
{
    CFontFW* font = ChooseFont();
    TStringList lines;
    Split(font, text, width, &lines);
    if (lines.count == 0) return 0;
    static const uint16_t M[] = {'M', 0};
    return font->GetLineHeight(M) + Separation(font, separation) * (lines.count - 1);
}

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width)
{
    Overlay_PushMarker(0xFFFF00, "Text");
    // The draw colour's top byte is masked off and alpha is passed on its own, taken from the
    // current draw alpha.
    const uint32_t colour = GR_GetColour() & 0xFFFFFF;
    const float alpha = GR_GetAlpha();
    DrawLines(x, y, text, separation, width, [&](CFontFW* font, float lx, float ly, const uint16_t* line) {
        font->Draw(lx, ly, line, colour, alpha);
    });
    Overlay_PopMarker();
}

// Uses the four colours and the alpha it is given, not the draw colour, and unlike Text_Draw it
// pushes no overlay marker.
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha)
{
    DrawLines(x, y, text, separation, width, [&](CFontFW* font, float lx, float ly, const uint16_t* line) {
        font->DrawColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle)
{
    Overlay_PushMarker(0xFFFF00, "Text");
    const uint32_t colour = GR_GetColour() & 0xFFFFFF;
    const float alpha = GR_GetAlpha();
    DrawLinesTransformed(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontFW* font, float lx, float ly, const uint16_t* line) {
                             font->DrawTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
                         });
    Overlay_PopMarker();
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha)
{
    DrawLinesTransformed(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontFW* font, float lx, float ly, const uint16_t* line) {
                             font->DrawTransformedColour(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
                         });
}

// Resets the draw colour and draw alpha along with the text state. The current font goes back to
// -1 directly, without building the built-in font.
void Text_ResetState()
{
    g_TextFont = -1;
    g_TextHAlign = g_TextVAlign = 0;
    g_DrawColour = 0xFF000000u;
    g_DrawAlpha = 255;
}

// The texture entry is freed before the font that refers to it is deleted. g_TextMeasureFont is
// cleared too, because it may still point at the deleted built-in font.
void Text_Shutdown()
{
    // The image goes with its texture-table entry (or already went with the
    // whole table).
    if (s_DefaultFontTexture >= 0) Texture_Free(s_DefaultFontTexture);
    s_DefaultFontTexture = -1;
    s_DefaultFontImage = nullptr;
    delete g_TextDefaultFont;
    g_TextDefaultFont = nullptr;
    g_TextMeasureFont = nullptr;
    Text_ResetState();
}
