// The SCPT chunk of the data-file writer: a count-and-offsets list of
// 8-byte entries (name, then the CODE index with byte code or else the
// source text's string offset).
#include "DataFileWriter.h"
#include "WriterBody.h"

namespace fwpack {

Body BuildScripts(const Game& game)
{
    Body b;
    EntryList(b, game.scripts, "SCPT");
    const bool byteCode = CodeFieldsAreIndices(game);
    for (size_t i = 0; i < game.scripts.size(); i++) {
        const Script& s = game.scripts[i];
        if (!s.present) continue;
        b.Define("SCPT:" + std::to_string(i));
        b.String(s.name);
        if (byteCode) b.U32((uint32_t)s.code.index);
        else b.String(s.code.source);
    }
    return b;
}

} // namespace fwpack
