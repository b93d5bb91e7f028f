// Fonts and text on the recording device: games with fonts written with the chunk writer, fonts
// made from run-time sprites, and a font with chosen glyph advances for layout cases.
#pragma once
#include <string>
#include <vector>

#include "Sprite_Fixture.h"
#include "graphics/debug/Debug_Overlay.h"
#include "graphics/text/Font_Class.h"
#include "graphics/text/Font_Main.h"
#include "graphics/text/Text_Layout.h"
#include "graphics/debug/Timing_Sections.h"

class FontTest : public SpriteGameTest {
 protected:
  void SetUp() override {
    SpriteGameTest::SetUp();
    Chunk_SetReader("FONT", Font_LoadChunk);
    Font_ResetTable();
    Font_FreeDefault();
    DebugOverlay_MakeFontTexture();
    g_TextState = TextState();
    g_FrameTiming = FrameTiming();
  }

  void TearDown() override {
    Font_ResetTable();
    Font_FreeDefault();
    g_TextState = TextState();
    SpriteGameTest::TearDown();
  }

  // A font without an image whose glyphs for `codes` advance by `shift` and stand `height` tall;
  // it measures and wraps but draws nothing.
  int32_t MeasuringFont(const std::u16string& codes, int16_t shift, int16_t height) {
    int32_t index = Font_Add("measure", 12, false, false, 32, 127);
    CFontQV* font = Font_Lookup(index);
    for (char16_t c : codes) {
      FontGlyph g;
      g.code = static_cast<uint16_t>(c);
      g.width = shift;
      g.height = height;
      g.shift = shift;
      font->m_glyphs.push_back(g);
    }
    std::sort(font->m_glyphs.begin(), font->m_glyphs.end(),
              [](const FontGlyph& a, const FontGlyph& b) { return a.code < b.code; });
    font->m_maxHeight = height;
    return index;
  }

  // An opaque run-time sprite of `frames` frames, each w x h.
  int32_t StripSprite(int w, int h, int frames) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w * frames * h), 0xFFFFFFFFu);
    int32_t index = Sprite_AppendEmpty();
    Sprite_Lookup(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), w * frames, h, frames,
                                         false, false, false, 0, 0, true);
    return index;
  }

  static std::vector<std::u16string> Lines(const TStringList& list) {
    std::vector<std::u16string> out;
    for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.Line(i));
    return out;
  }
};
