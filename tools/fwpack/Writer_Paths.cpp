// The PATH chunk of the data-file writer: a count-and-offsets list of path
// entries (name, kind, closed, precision, point count, then x, y, speed of
// every point).
#include <cstring>

#include "DataFileWriter.h"
#include "WriterBody.h"

namespace fwpack {

Body BuildPaths(const Game& game)
{
    Body b;
    EntryList(b, game.paths, "PATH");
    for (size_t i = 0; i < game.paths.size(); i++) {
        const Path& p = game.paths[i];
        if (!p.present) continue;
        b.Define("PATH:" + std::to_string(i));
        b.String(p.name);
        b.U32((uint32_t)p.kind);
        b.U32((uint32_t)p.closed);
        b.U32((uint32_t)p.precision);
        b.U32((uint32_t)p.points.size());
        for (const PathPoint& pt : p.points) {
            b.Raw(&pt.x, 4);
            b.Raw(&pt.y, 4);
            b.Raw(&pt.speed, 4);
        }
    }
    return b;
}

} // namespace fwpack
