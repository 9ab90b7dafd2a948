// Text layout and drawing: the current font and the two alignments, the
// splitting of a UTF-8 text into lines (at "#" and line breaks, and at a
// maximum width), measuring, and drawing each line with the font's own
// line drawing. "#" is a line break, "\#" a literal "#".
#pragma once

#include <cstdint>

class CFontFW;

// The current font: an index in the font table, -1 for the built-in font.
extern int32_t g_TextFont;
extern CFontFW* g_TextDefaultFont;
extern int32_t g_TextHAlign; // 0 left, 1 centre, 2 right
extern int32_t g_TextVAlign; // 0 top, 1 middle, 2 bottom
// The font of the text operation under way.
extern CFontFW* g_TextMeasureFont;

// The width that switches wrapping off.
constexpr int32_t TEXT_NO_WRAP = 10000000;

// The lines of a split text: nodes pointing into one 16-bit buffer, each
// line ended by a 0 written into it. The list owns nodes and buffer.
struct TStringNode {
    TStringNode* next;
    uint16_t* line;
};
struct TStringList {
    TStringNode* first = nullptr;
    TStringNode* last = nullptr;
    int32_t count = 0;
    uint16_t* buffer = nullptr;
    ~TStringList() { Clear(); }
    void Clear();
    void Append(uint16_t* line);
};

// The built-in font, made on first use.
CFontFW* Text_CreateDefaultFont();
void Text_SetFont(int32_t font);
void Text_SetHAlign(int32_t value);
void Text_SetVAlign(int32_t value);
// Splits `text` into lines with the current font's measures; a width below
// 0 means no wrapping. No text leaves the list as it was.
void Text_SplitLines(const char* text, int32_t width, TStringList* list);
// The widest line (the separation plays no part).
float Text_Width(const char* text, int32_t separation, int32_t width);
int32_t Text_Height(const char* text, int32_t separation, int32_t width);
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha);
// Current font back to the built-in one, alignments 0, draw colour opaque
// black, draw alpha 1: the game ends before a restart.
void Text_ResetState();
// At the end of the program: the built-in font goes, then as Text_ResetState.
void Text_Shutdown();
