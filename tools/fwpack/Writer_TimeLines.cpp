// The TMLN chunk of the data-file writer: a count-and-offsets list of
// timeline entries (name, moment count, then time and event offset of every
// moment); each moment's event is an action list as objects' events have.
#include "DataFileWriter.h"
#include "WriterBody.h"

namespace fwpack {

Body BuildTimeLines(const Game& game)
{
    Body b;
    EntryList(b, game.timelines, "TMLN");
    for (size_t i = 0; i < game.timelines.size(); i++) {
        const TimeLine& t = game.timelines[i];
        if (!t.present) continue;
        const std::string p = "TMLN:" + std::to_string(i);
        b.Define(p);
        b.String(t.name);
        b.U32((uint32_t)t.moments.size());
        for (size_t k = 0; k < t.moments.size(); k++) {
            const TimeLineMoment& m = t.moments[k];
            b.U32((uint32_t)m.time);
            if (m.code.index >= 0 || m.code.source) b.Label(p + ":moment:" + std::to_string(k));
            else b.U32(0);
        }
        for (size_t k = 0; k < t.moments.size(); k++) {
            const TimeLineMoment& m = t.moments[k];
            if (m.code.index < 0 && !m.code.source) continue;
            const std::string mp = p + ":moment:" + std::to_string(k);
            b.Define(mp);
            ActionList(b, game, mp + ":action:", m.code);
        }
    }
    return b;
}

} // namespace fwpack
