// The OBJT and ROOM chunks of the data-file writer: count-and-offsets lists
// of entries, each entry laid out as the runner's readers take it.
#include <cstring>

#include "DataFileWriter.h"
#include "WriterBody.h"

namespace fwpack {

namespace {

// A code field: the CODE index with byte code, else the source text's
// string offset (0 for none).
void Code(Body& b, const Game& game, const CodeRef& code)
{
    // The index is written as given, so the default -1 becomes 0xFFFFFFFF. In text mode an absent
    // source writes offset 0 and adds no fix-up.
    if (CodeFieldsAreIndices(game)) b.U32((uint32_t)code.index);
    else b.String(code.source);
}

// Copies the float's bit pattern into a word with memcpy, so the float is stored exactly as its
// bits. Converting the value instead would round it.
void F32(Body& b, float v)
{
    uint32_t w;
    std::memcpy(&w, &v, 4);
    b.U32(w);
}

// Without a general section the version is 14. That is at or above both thresholds used below (6
// and 9), so every version-gated field is then written.
int32_t Version(const Game& game)
{
    return game.general ? game.general->version : 14;
}

// A count-and-offsets list whose entries are labelled prefix + index.
void List(Body& b, const std::string& prefix, size_t count)
{
    // Unlike EntryList there are no empty slots: each of the `count` labels prefix + 0 … prefix +
    // count−1 becomes a fix-up. The caller must Define every one of them.
    b.U32((uint32_t)count);
    for (size_t i = 0; i < count; i++) b.Label(prefix + std::to_string(i));
}

} // namespace

// Every action in the list gets the same record and the same code. Each record is 16 zero words
// (64 bytes), with only offsets 32 and 60 filled.
void ActionList(Body& b, const Game& game, const std::string& prefix, const CodeRef& code, uint32_t actions)
{
    List(b, prefix, actions);
    for (uint32_t a = 0; a < actions; a++) {
        // An action record: only the code id (32) and the source text (60)
        // are read.
        b.Define(prefix + std::to_string(a));
        size_t at = b.Here();
        // The zeros are written first so that PutU32 and StringAt below write inside bytes that
        // already exist, rather than growing the body past the record.
        for (int w = 0; w < 16; w++) b.U32(0);
        // The index goes in at byte 32 in both modes. In text mode the source's string offset is
        // also set at byte 60, and stays 0 when there is no source.
        b.PutU32(at + 32, (uint32_t)code.index);
        if (!CodeFieldsAreIndices(game)) b.StringAt(at + 60, code.source);
    }
}

Body BuildObjects(const Game& game)
{
    Body b;
    const int32_t version = Version(game);
    b.U32((uint32_t)game.objects.size());
    for (size_t i = 0; i < game.objects.size(); i++) {
        if (game.objects[i].present) b.Label("OBJT:" + std::to_string(i));
        else b.U32(0);
    }
    for (size_t i = 0; i < game.objects.size(); i++) {
        const Object& o = game.objects[i];
        if (!o.present) continue;
        const std::string p = "OBJT:" + std::to_string(i);
        b.Define(p);
        b.String(o.name);
        b.U32((uint32_t)o.sprite);
        b.U32(o.visible);
        b.U32(o.solid);
        b.U32((uint32_t)o.depth);
        b.U32(o.persistent);
        b.U32((uint32_t)o.parent);
        b.U32((uint32_t)o.mask);
        // Version 6 adds the physics block. Version 9 also inserts friction, awake and kinematic
        // between the point count and the points, so version 8 writes the points straight after
        // the count.
        if (version >= 6) {
            b.U32(o.physics);
            b.U32(o.sensor);
            b.U32((uint32_t)o.shape);
            F32(b, o.density);
            F32(b, o.restitution);
            b.U32((uint32_t)o.group);
            F32(b, o.linearDamping);
            F32(b, o.angularDamping);
            b.U32((uint32_t)o.points.size());
            if (version >= 9) {
                F32(b, o.friction);
                b.U32(o.awake);
                b.U32(o.kinematic);
            }
            for (const auto& pt : o.points) {
                F32(b, pt.first);
                F32(b, pt.second);
            }
        }
        // `eventTypes` alone sets the number of type lists. An event whose type is eventTypes or
        // more is never written. Events of one type keep their order in `o.events`.
        b.U32(o.eventTypes);
        // All the type offsets come first and the lists follow. This forward reference works
        // because labels are resolved only after layout.
        for (uint32_t t = 0; t < o.eventTypes; t++) b.Label(p + ":type:" + std::to_string(t));
        for (uint32_t t = 0; t < o.eventTypes; t++) {
            b.Define(p + ":type:" + std::to_string(t));
            std::vector<const ObjectEvent*> ofType;
            for (const ObjectEvent& e : o.events)
                if (e.type == t) ofType.push_back(&e);
            const std::string tp = p + ":type:" + std::to_string(t) + ":event:";
            List(b, tp, ofType.size());
            for (size_t k = 0; k < ofType.size(); k++) {
                const ObjectEvent& e = *ofType[k];
                b.Define(tp + std::to_string(k));
                // An event entry is its subtype followed straight away by its action list, whose
                // offset list is written inline.
                b.U32((uint32_t)e.subtype);
                ActionList(b, game, tp + std::to_string(k) + ":action:", e.code, e.actions);
            }
        }
    }
    return b;
}

Body BuildRooms(const Game& game)
{
    Body b;
    const int32_t version = Version(game);
    b.U32((uint32_t)game.rooms.size());
    for (size_t i = 0; i < game.rooms.size(); i++) {
        if (game.rooms[i].present) b.Label("ROOM:" + std::to_string(i));
        else b.U32(0);
    }
    for (size_t i = 0; i < game.rooms.size(); i++) {
        const Room& r = game.rooms[i];
        if (!r.present) continue;
        const std::string p = "ROOM:" + std::to_string(i);
        b.Define(p);
        b.String(r.name);
        b.String(r.caption);
        b.U32((uint32_t)r.width);
        b.U32((uint32_t)r.height);
        b.U32((uint32_t)r.speed);
        b.U32(r.persistent);
        b.U32(r.colour);
        b.U32(r.showColour);
        // The room's creation code uses the same index-or-text rule as instances and action
        // records.
        Code(b, game, r.code);
        b.U32(r.flags);
        // These four offsets point past the fixed fields and the optional physics block, to the
        // lists defined below in this same order.
        b.Label(p + ":bg");
        b.Label(p + ":views");
        b.Label(p + ":inst");
        b.Label(p + ":tiles");
        if (version >= 6) {
            b.U32(r.physics);
            // Four zero words sit between the physics flag and the gravity values.
            for (int k = 0; k < 4; k++) b.U32(0);
            F32(b, r.gravityX);
            F32(b, r.gravityY);
            F32(b, r.pixelsToMetres);
        }
        b.Define(p + ":bg");
        List(b, p + ":bg:", r.backgrounds.size());
        for (size_t k = 0; k < r.backgrounds.size(); k++) {
            const RoomBackground& g = r.backgrounds[k];
            b.Define(p + ":bg:" + std::to_string(k));
            // A background entry is 10 words, with the bools written as 0 or 1 and the speeds as
            // signed words.
            for (int32_t v : {(int32_t)g.visible, (int32_t)g.foreground, g.index, g.x, g.y, (int32_t)g.htiled,
                              (int32_t)g.vtiled, g.hspeed, g.vspeed, (int32_t)g.stretch})
                b.U32((uint32_t)v);
        }
        b.Define(p + ":views");
        List(b, p + ":views:", r.views.size());
        for (size_t k = 0; k < r.views.size(); k++) {
            const RoomView& v = r.views[k];
            b.Define(p + ":views:" + std::to_string(k));
            // A view entry is 14 words. The follow object is last and is written as given, so -1
            // becomes 0xFFFFFFFF.
            for (int32_t w : {(int32_t)v.visible, v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport,
                              v.hport, v.hborder, v.vborder, v.hspeed, v.vspeed, v.object})
                b.U32((uint32_t)w);
        }
        b.Define(p + ":inst");
        List(b, p + ":inst:", r.instances.size());
        for (size_t k = 0; k < r.instances.size(); k++) {
            const RoomInstance& n = r.instances[k];
            b.Define(p + ":inst:" + std::to_string(k));
            // An instance entry is 9 words: position, object, id, its creation code, the two
            // scales, colour, and then the angle as float bits.
            b.U32((uint32_t)n.x);
            b.U32((uint32_t)n.y);
            b.U32((uint32_t)n.object);
            b.U32((uint32_t)n.id);
            Code(b, game, n.code);
            F32(b, n.xscale);
            F32(b, n.yscale);
            b.U32(n.colour);
            F32(b, n.angle);
        }
        b.Define(p + ":tiles");
        List(b, p + ":tiles:", r.tiles.size());
        for (size_t k = 0; k < r.tiles.size(); k++) {
            const RoomTile& t = r.tiles[k];
            b.Define(p + ":tiles:" + std::to_string(k));
            // A tile entry is 9 signed words, then two float scales and the colour: 12 words in
            // all.
            for (int32_t w : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id}) b.U32((uint32_t)w);
            F32(b, t.xscale);
            F32(b, t.yscale);
            b.U32(t.colour);
        }
    }
    return b;
}

} // namespace fwpack
