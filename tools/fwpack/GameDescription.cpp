/*
 * Turns a JSON game description into a Game value. ParseGameDescription parses the text with
 * json-c and keeps the root alive for the whole walk. It then resets the Game and reads each
 * top-level section in a fixed order, handing the larger lists to the per-section parsers in the
 * unnamed namespace. Every helper shares one Ctx: its baseDir resolves relative "file" names, and
 * its error string keeps only the first message, which callers test to tell an absent key from a
 * bad one. Parsing stops at the first failure, so the Game may be partly filled when false comes
 * back, and ReadGameDescriptionFile loads a file and uses its directory as that base.
 */
#include "GameDescription.h"
#include "Writer_Skeleton.h"

#include <json-c/json.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fwpack {

namespace {

// Shared parse state, passed by reference to every helper so all of them report into one error
// string and resolve files against one base.
struct Ctx {
    std::string baseDir;
    // Points at the caller's error string, which must be non-null; it is cleared at the start of a
    // parse because Fail writes only into an empty string.
    std::string* error;
    bool Fail(const std::string& what)
    {
        // Only the first message is kept, so the failures reported while callers unwind do not
        // overwrite the more specific cause; Fail always returns false so callers can return its
        // result directly.
        if (error->empty()) *error = what;
        return false;
    }
};

// Reads an unsigned 64-bit value from a JSON integer or a numeric text; any other type, null
// included, fails and names the key. Negative integers wrap: -1 becomes 0xFFFFFFFFFFFFFFFF, which
// Get then narrows back to -1 for an int32_t target.
bool Number(Ctx& c, json_object* v, const char* key, uint64_t* out)
{
    if (json_object_is_type(v, json_type_int)) {
        *out = (uint64_t)json_object_get_int64(v);
        // When the signed read gives exactly INT64_MAX, the value is read again as unsigned, so
        // integers from 2^63 up to 2^64-1 come through whole instead of stopping at INT64_MAX.
        if (json_object_get_int64(v) == INT64_MAX) *out = json_object_get_uint64(v);
        return true;
    }
    if (json_object_is_type(v, json_type_string)) {
        // "0x..." texts for flags and words.
        const char* s = json_object_get_string(v);
        char* end = nullptr;
        errno = 0;
        // Base 0 lets strtoull take "0x1F" as 31, "017" as octal 15 and "17" as decimal 17.
        unsigned long long n = std::strtoull(s, &end, 0);
        // The text must be non-empty, fully consumed and in range: "12abc" stops at 'a' and an
        // empty text has nothing to read, so both fall through to the failure below.
        if (*s && end && *end == 0 && errno == 0) {
            *out = n;
            return true;
        }
    }
    return c.Fail(std::string("\"") + key + "\" must be a number");
}

// Reads an optional numeric key into any integer type. An absent key leaves *out untouched, so the
// field's default stands; a present one is narrowed by a plain cast, so 0x100000001 read into a
// uint32_t yields 1.
template <typename T>
bool Get(Ctx& c, json_object* obj, const char* key, T* out)
{
    json_object* v;
    if (!json_object_object_get_ex(obj, key, &v)) return true;
    uint64_t n;
    if (!Number(c, v, key, &n)) return false;
    *out = (T)n;
    return true;
}

// Optional text key: absent keeps *out, JSON null clears it, and a string replaces it using its
// full length, so embedded NUL bytes survive; any other type is an error.
bool GetText(Ctx& c, json_object* obj, const char* key, OptString* out)
{
    json_object* v;
    if (!json_object_object_get_ex(obj, key, &v)) return true;
    // json-c gives a JSON null as a NULL pointer, so this is a key that is present with a null
    // value.
    if (!v) {
        out->reset();
        return true;
    }
    if (!json_object_is_type(v, json_type_string)) return c.Fail(std::string("\"") + key + "\" must be a text or null");
    *out = std::string(json_object_get_string(v), (size_t)json_object_get_string_len(v));
    return true;
}

// Returns the list under key, or nullptr both when the key is absent and when its value is not a
// list; only the second records an error, so callers check c.error after a nullptr to tell the two
// apart.
json_object* Array(Ctx& c, json_object* obj, const char* key)
{
    json_object* v;
    if (!json_object_object_get_ex(obj, key, &v)) return nullptr;
    if (!json_object_is_type(v, json_type_array)) {
        c.Fail(std::string("\"") + key + "\" must be a list");
        return nullptr;
    }
    return v;
}

// Reads an optional list of numbers. An absent key keeps *out; a present list replaces its
// contents, each item going through Number and a cast to T, and one bad item fails the whole list.
template <typename T>
bool NumberList(Ctx& c, json_object* obj, const char* key, std::vector<T>* out)
{
    json_object* a = Array(c, obj, key);
    // No list here means success only when Array recorded no error, that is, when the key was
    // simply absent.
    if (!a) return c.error->empty();
    out->clear();
    for (size_t i = 0; i < json_object_array_length(a); ++i) {
        uint64_t n;
        if (!Number(c, json_object_array_get_idx(a, i), key, &n)) return false;
        out->push_back((T)n);
    }
    return true;
}

// Decodes hex text into bytes appended to *out. Whitespace anywhere is dropped first, so "0a
// 1b\n2c" gives 0x0A, 0x1B, 0x2C, while an odd digit count such as "abc" fails before any byte is
// added.
bool Hex(Ctx& c, const char* text, std::vector<uint8_t>* out)
{
    std::string digits;
    for (const char* p = text; *p; ++p)
        if (!std::isspace((unsigned char)*p)) digits += *p;
    if (digits.size() % 2) return c.Fail("a hex text needs an even number of digits");
    for (size_t i = 0; i < digits.size(); i += 2) {
        char pair[3] = {digits[i], digits[i + 1], 0};
        char* end;
        long v = std::strtol(pair, &end, 16);
        // Each two-character pair is parsed on its own; if strtol stops early, as on "g1", end
        // does not reach the terminator and the pair is rejected.
        if (*end) return c.Fail(std::string("not a hex digit pair: ") + pair);
        out->push_back((uint8_t)v);
    }
    return true;
}

// Replaces *out with the whole file read in binary mode; it returns false only when the file
// cannot be opened.
bool ReadBytes(const std::string& path, std::vector<uint8_t>* out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Bytes from "hex" (a hex text), "file" (read from baseDir) or "size" (zeros).
bool Bytes(Ctx& c, json_object* obj, std::vector<uint8_t>* out)
{
    json_object* v;
    // "hex" wins over "file", which wins over "size"; only the first of these keys found is used
    // and the others are ignored.
    if (json_object_object_get_ex(obj, "hex", &v)) return Hex(c, json_object_get_string(v), out);
    if (json_object_object_get_ex(obj, "file", &v)) {
        std::string name = json_object_get_string(v);
        // Absolute names, and any name when baseDir is empty, are used as given; otherwise baseDir
        // is prefixed, so "assets" and "a.png" give "assets/a.png".
        std::string path = (!name.empty() && name[0] == '/') || c.baseDir.empty() ? name : c.baseDir + "/" + name;
        if (!ReadBytes(path, out)) return c.Fail("cannot read " + path);
        return true;
    }
    // With none of the three keys present the size stays 0 and the result is an empty byte list.
    uint64_t size = 0;
    if (!Get(c, obj, "size", &size)) return false;
    out->assign((size_t)size, 0);
    return true;
}

bool ParseGeneral(Ctx& c, json_object* o, General* g)
{
    // The && chain stops at the first bad key, so later keys are not read; absent keys keep
    // whatever the block already held.
    bool ok = Get(c, o, "debug", &g->debugFlag) && Get(c, o, "version", &g->version) && GetText(c, o, "name", &g->name) &&
              GetText(c, o, "config", &g->config) && Get(c, o, "last_instance_id", &g->lastInstanceId) &&
              Get(c, o, "last_tile_id", &g->lastTileId) && Get(c, o, "game_id", &g->gameId) &&
              GetText(c, o, "project", &g->project) && Get(c, o, "width", &g->width) &&
              Get(c, o, "height", &g->height) && Get(c, o, "info_flags", &g->infoFlags) &&
              GetText(c, o, "display_name", &g->displayName) && Get(c, o, "usage_flags", &g->usageFlags) &&
              Get(c, o, "steam_app_id", &g->steamAppId) && NumberList(c, o, "room_order", &g->roomOrder);
    if (!ok) return false;
    std::vector<uint32_t> guid, numbers;
    if (!NumberList(c, o, "guid", &guid) || !NumberList(c, o, "version_numbers", &numbers)) return false;
    // Only the first four numbers are used: a shorter list such as [1, 2] sets guid[0] and guid[1]
    // and leaves the others as they were, and any extra numbers are dropped.
    for (size_t i = 0; i < 4 && i < guid.size(); ++i) g->guid[i] = guid[i];
    for (size_t i = 0; i < 4 && i < numbers.size(); ++i) g->versionNumbers[i] = numbers[i];
    return true;
}

bool ParseOptions(Ctx& c, json_object* o, Options* opt)
{
    json_object* v;
    // "form" must be exactly "new" or "old" and sets newForm; when it is absent newForm keeps its
    // value.
    if (json_object_object_get_ex(o, "form", &v)) {
        std::string form = json_object_get_string(v);
        if (form != "new" && form != "old") return c.Fail("\"form\" must be \"new\" or \"old\"");
        opt->newForm = form == "new";
    }
    bool ok = Get(c, o, "form_version", &opt->formVersion) && Get(c, o, "flags", &opt->flags) &&
              Get(c, o, "value_a", &opt->valueA) && Get(c, o, "window_colour", &opt->windowColour) &&
              Get(c, o, "depth", &opt->depthCode) && Get(c, o, "resolution", &opt->resolutionCode) &&
              Get(c, o, "frequency", &opt->frequencyCode) && Get(c, o, "value_b", &opt->valueB) &&
              Get(c, o, "value_c", &opt->valueC) && GetText(c, o, "text", &opt->text) &&
              Get(c, o, "value_d", &opt->valueD);
    if (!ok) return false;
    json_object* list = Array(c, o, "constants");
    // A missing "constants" list is fine; a value that is not a list fails through the error Array
    // recorded.
    if (!list) return c.error->empty();
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* pair = json_object_array_get_idx(list, i);
        // Each constant must be a two-element list holding the name and then the value.
        if (!json_object_is_type(pair, json_type_array) || json_object_array_length(pair) != 2)
            return c.Fail("each constant is a list of two: name and value");
        std::pair<OptString, OptString> p;
        for (size_t k = 0; k < 2; ++k) {
            json_object* t = json_object_array_get_idx(pair, k);
            // A null name or value leaves that side of the pair unset rather than making it empty
            // text.
            if (!t) continue;
            if (!json_object_is_type(t, json_type_string)) return c.Fail("a constant's name and value are texts or null");
            (k == 0 ? p.first : p.second) = std::string(json_object_get_string(t));
        }
        opt->constants.push_back(p);
    }
    return true;
}

// Reads a named-reference list such as "variables" or "functions". *present turns true only when
// the key holds a list, even an empty one, so the caller can tell an empty section from a missing
// one.
bool ParseReferences(Ctx& c, json_object* root, const char* key, std::vector<NamedReferences>* out, bool* present)
{
    json_object* list = Array(c, root, key);
    if (!list) return c.error->empty();
    *present = true;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* e = json_object_array_get_idx(list, i);
        NamedReferences n;
        OptString name;
        if (!GetText(c, e, "name", &name)) return false;
        // Every entry needs a name; a null entry has no keys to read, so it fails here too.
        if (!name) return c.Fail(std::string("each entry of \"") + key + "\" needs a name");
        n.name = *name;
        // "refs" is optional; each item gives "code" and "at", and an absent one keeps Reference's
        // default for that field.
        json_object* refs = Array(c, e, "refs");
        if (refs) {
            for (size_t k = 0; k < json_object_array_length(refs); ++k) {
                json_object* r = json_object_array_get_idx(refs, k);
                Reference ref;
                if (!Get(c, r, "code", &ref.code) || !Get(c, r, "at", &ref.at)) return false;
                n.refs.push_back(ref);
            }
        } else if (!c.error->empty()) {
            return false;
        }
        json_object* count;
        // countOverride is set only when "count" is present, and the value is cut to 32 bits.
        if (json_object_object_get_ex(e, "count", &count)) {
            uint64_t v;
            if (!Number(c, count, "count", &v)) return false;
            n.countOverride = (uint32_t)v;
        }
        out->push_back(n);
    }
    return true;
}

// A code field: a number is a CODE index, a text is source text, null or
// absent is no code.
bool ParseCodeRef(Ctx& c, json_object* obj, const char* key, CodeRef* out)
{
    json_object* v;
    *out = CodeRef{};
    if (!json_object_object_get_ex(obj, key, &v) || !v) return true;
    if (json_object_is_type(v, json_type_string)) {
        out->source = std::string(json_object_get_string(v), (size_t)json_object_get_string_len(v));
        return true;
    }
    if (!json_object_is_type(v, json_type_int))
        return c.Fail(std::string("\"") + key + "\" must be a text, a code index or null");
    // Integer indices are cut to 32 bits; reals, booleans, objects and lists have already failed
    // above.
    out->index = (int32_t)json_object_get_int64(v);
    return true;
}

// "timelines": entries {"name", "moments": [{"time", "code"}]}; null is an
// empty slot.
bool ParseTimeLines(Ctx& c, json_object* root, Game* game)
{
    json_object* list = Array(c, root, "timelines");
    if (!list) return c.error->empty();
    // The flag is set as soon as the list exists, even when it is empty, marking the section as
    // given.
    game->writeTimeLines = true;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* e = json_object_array_get_idx(list, i);
        TimeLine t;
        // A null keeps its slot with present set to false, so every later timeline keeps its list
        // index.
        if (!e) {
            t.present = false;
            game->timelines.push_back(t);
            continue;
        }
        if (!json_object_is_type(e, json_type_object)) return c.Fail("each of \"timelines\" is an object or null");
        OptString name;
        if (!GetText(c, e, "name", &name)) return false;
        // An unnamed entry at index 3 is named "timeline3".
        t.name = name ? *name : "timeline" + std::to_string(i);
        // Moments are optional; each must be an object with a numeric "time" and a "code" read by
        // ParseCodeRef.
        if (json_object* moments = Array(c, e, "moments")) {
            for (size_t k = 0; k < json_object_array_length(moments); ++k) {
                json_object* m = json_object_array_get_idx(moments, k);
                if (!json_object_is_type(m, json_type_object)) return c.Fail("each moment is an object");
                TimeLineMoment moment;
                if (!Get(c, m, "time", &moment.time) || !ParseCodeRef(c, m, "code", &moment.code)) return false;
                t.moments.push_back(moment);
            }
        } else if (!c.error->empty()) {
            return false;
        }
        game->timelines.push_back(t);
    }
    return true;
}

// Reads an integer or a real as a float; unlike Number, it rejects numeric texts such as "0x10".
bool Real(Ctx& c, json_object* v, const char* key, float* out)
{
    if (json_object_is_type(v, json_type_int) || json_object_is_type(v, json_type_double)) {
        *out = (float)json_object_get_double(v);
        return true;
    }
    return c.Fail(std::string("\"") + key + "\" must be a number");
}

// "paths": a list of paths by index; null is an empty slot. Each path has a
// name, kind, closed, precision and its points as [x, y, speed] (speed 100
// when left out).
bool ParsePaths(Ctx& c, json_object* root, Game* game)
{
    json_object* list = Array(c, root, "paths");
    if (!list) return c.error->empty();
    game->writePaths = true;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* e = json_object_array_get_idx(list, i);
        Path path;
        if (!e) {
            path.present = false;
            game->paths.push_back(path);
            continue;
        }
        OptString name;
        // "kind", "closed" and "precision" are numbers, and absent ones keep Path's defaults; an
        // unnamed path at index 2 becomes "path2".
        if (!GetText(c, e, "name", &name) || !Get(c, e, "kind", &path.kind) || !Get(c, e, "closed", &path.closed) ||
            !Get(c, e, "precision", &path.precision))
            return false;
        path.name = name ? *name : "path" + std::to_string(i);
        json_object* points = Array(c, e, "points");
        // Points are optional, but a value that is not a list fails.
        if (!points && !c.error->empty()) return false;
        for (size_t k = 0; points && k < json_object_array_length(points); ++k) {
            json_object* p = json_object_array_get_idx(points, k);
            // A point that is not a list counts as length 0, so it fails the two-or-three check
            // below.
            size_t n = json_object_is_type(p, json_type_array) ? json_object_array_length(p) : 0;
            if (n != 2 && n != 3) return c.Fail("each path point is a list [x, y] or [x, y, speed]");
            PathPoint point;
            // Speed is read only for three-element points; a two-element point keeps PathPoint's
            // default speed.
            if (!Real(c, json_object_array_get_idx(p, 0), "points", &point.x) ||
                !Real(c, json_object_array_get_idx(p, 1), "points", &point.y) ||
                (n == 3 && !Real(c, json_object_array_get_idx(p, 2), "points", &point.speed)))
                return false;
            path.points.push_back(point);
        }
        game->paths.push_back(path);
    }
    return true;
}

// "shaders": a list of shaders by index; null is an empty slot. Each has a
// name, kind (1 when left out), "vertex" and "fragment" (HLSL: texts 5 and
// 6), or "texts" (eight texts or nulls), "attributes" (names) and
// "version" (0, 1 or 2: the version block, with empty blobs).
bool ParseShaders(Ctx& c, json_object* root, Game* game)
{
    json_object* list = Array(c, root, "shaders");
    if (!list) return c.error->empty();
    game->writeShaders = true;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* e = json_object_array_get_idx(list, i);
        Shader shader;
        if (!e) {
            shader.present = false;
            game->shaders.push_back(shader);
            continue;
        }
        OptString name;
        if (!GetText(c, e, "name", &name) || !Get(c, e, "kind", &shader.kind)) return false;
        shader.name = name ? *name : "shader" + std::to_string(i);
        // "texts" fills slots by position; a null skips its slot, and a list longer than eight
        // fails before any text is read.
        if (json_object* texts = Array(c, e, "texts")) {
            if (json_object_array_length(texts) > 8) return c.Fail("a shader has at most eight texts");
            for (size_t k = 0; k < json_object_array_length(texts); ++k) {
                json_object* t = json_object_array_get_idx(texts, k);
                if (!t) continue;
                if (!json_object_is_type(t, json_type_string)) return c.Fail("shader texts are texts or null");
                shader.texts[k] = std::string(json_object_get_string(t), (size_t)json_object_get_string_len(t));
            }
        } else if (!c.error->empty()) {
            return false;
        }
        // "vertex" and "fragment" are read after "texts", so when present they replace slots 4 and
        // 5, and a null there clears a text set through "texts".
        if (!GetText(c, e, "vertex", &shader.texts[4]) || !GetText(c, e, "fragment", &shader.texts[5])) return false;
        if (json_object* attributes = Array(c, e, "attributes")) {
            for (size_t k = 0; k < json_object_array_length(attributes); ++k)
                shader.attributes.emplace_back(json_object_get_string(json_object_array_get_idx(attributes, k)));
        } else if (!c.error->empty()) {
            return false;
        }
        json_object* v;
        // version is assigned only when the key exists, so an absent key leaves shader.version
        // untouched.
        if (json_object_object_get_ex(e, "version", &v)) {
            uint32_t version = 0;
            if (!Get(c, e, "version", &version)) return false;
            shader.version = version;
        }
        game->shaders.push_back(shader);
    }
    return true;
}

// "sprites": a list of sprites by index; null is an empty slot. See the
// README for the keys.
bool ParseSprites(Ctx& c, json_object* root, Game* game)
{
    json_object* list = Array(c, root, "sprites");
    if (!list) return c.error->empty();
    game->writeSprites = true;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* e = json_object_array_get_idx(list, i);
        Sprite s;
        if (!e) {
            s.present = false;
            game->sprites.push_back(s);
            continue;
        }
        OptString name;
        std::vector<int32_t> origin, bbox;
        // These flags are read as numbers, and any nonzero value means true, so "transparent": 0
        // turns it off while an absent key leaves it on.
        uint32_t transparent = 1, smooth = 0, preload = 1, precise = 1, separate = 0;
        if (!GetText(c, e, "name", &name) || !Get(c, e, "width", &s.width) || !Get(c, e, "height", &s.height) ||
            !NumberList(c, e, "origin", &origin) || !NumberList(c, e, "bbox", &bbox) ||
            !Get(c, e, "bbox_mode", &s.bboxMode) || !Get(c, e, "transparent", &transparent) ||
            !Get(c, e, "smooth", &smooth) || !Get(c, e, "preload", &preload) || !Get(c, e, "precise", &precise) ||
            !Get(c, e, "separate_masks", &separate) || !NumberList(c, e, "frames", &s.frames))
            return false;
        s.name = name ? *name : "sprite" + std::to_string(i);
        // An empty or absent list keeps the default origin and box; any other length than two or
        // four respectively fails.
        if (!origin.empty() && origin.size() != 2) return c.Fail("\"origin\" is a list [x, y]");
        if (!bbox.empty() && bbox.size() != 4) return c.Fail("\"bbox\" is a list [left, top, right, bottom]");
        if (origin.size() == 2) {
            s.xorigin = origin[0];
            s.yorigin = origin[1];
        }
        if (bbox.size() == 4) {
            s.bboxLeft = bbox[0];
            s.bboxTop = bbox[1];
            s.bboxRight = bbox[2];
            s.bboxBottom = bbox[3];
        }
        s.transparent = transparent != 0;
        s.smooth = smooth != 0;
        s.preload = preload != 0;
        s.precise = precise != 0;
        s.separateMasks = separate != 0;
        json_object* v;
        // Overrides are set only when their key exists, so an absent key stays distinct from an
        // explicit 0.
        if (json_object_object_get_ex(e, "frame_count", &v)) {
            int32_t n = 0;
            if (!Get(c, e, "frame_count", &n)) return false;
            s.frameCountOverride = n;
        }
        if (json_object_object_get_ex(e, "mask_count", &v)) {
            uint32_t n = 0;
            if (!Get(c, e, "mask_count", &n)) return false;
            s.maskCountOverride = n;
        }
        OptString kind;
        if (!GetText(c, e, "mask_kind", &kind)) return false;
        json_object* masks = Array(c, e, "masks");
        if (!masks && !c.error->empty()) return false;
        // Giving "masks" implies precise masks, but an explicit "mask_kind" then takes precedence:
        // masks with "rectangle" end as Rectangle.
        if (masks) s.maskKind = MaskKind::Precise;
        if (kind) {
            if (*kind == "precise") s.maskKind = MaskKind::Precise;
            else if (*kind == "rectangle") s.maskKind = MaskKind::Rectangle;
            else if (*kind == "none") s.maskKind = MaskKind::None;
            else return c.Fail("\"mask_kind\" is \"precise\", \"rectangle\" or \"none\"");
        }
        // Each mask is a list of row texts kept as given; the rows are not checked against the
        // sprite's width or height.
        for (size_t k = 0; masks && k < json_object_array_length(masks); ++k) {
            json_object* rows = json_object_array_get_idx(masks, k);
            if (!json_object_is_type(rows, json_type_array)) return c.Fail("each mask is a list of row texts");
            std::vector<std::string> mask;
            for (size_t r = 0; r < json_object_array_length(rows); ++r) {
                json_object* row = json_object_array_get_idx(rows, r);
                if (!json_object_is_type(row, json_type_string)) return c.Fail("each mask is a list of row texts");
                mask.emplace_back(json_object_get_string(row));
            }
            s.masks.push_back(mask);
        }
        if (json_object_object_get_ex(e, "special", &v)) {
            if (!json_object_is_type(v, json_type_object)) return c.Fail("\"special\" is an object");
            // The special data comes from Bytes, so "hex", "file" or "size" apply; kind 0 is
            // refused only after both are read.
            if (!Get(c, v, "kind", &s.specialKind) || !Bytes(c, v, &s.specialData)) return false;
            if (s.specialKind == 0) return c.Fail("a special sprite's \"kind\" is not 0");
        }
        // A "skeleton" is read after "special", so when both are given the skeleton's kind and
        // data replace the special ones.
        if (json_object_object_get_ex(e, "skeleton", &v)) {
            // A skeleton sprite from its three files and the page size.
            if (!json_object_is_type(v, json_type_object)) return c.Fail("\"skeleton\" is an object");
            std::vector<uint8_t> json, atlas, image;
            const char* keys[3] = {"json_file", "atlas_file", "image_file"};
            std::vector<uint8_t>* parts[3] = {&json, &atlas, &image};
            for (int k = 0; k < 3; ++k) {
                json_object* f;
                if (!json_object_object_get_ex(v, keys[k], &f)) return c.Fail(std::string("a skeleton needs \"") + keys[k] + "\"");
                // Each file name is wrapped in a temporary {"file": ...} object so that Bytes
                // resolves it against baseDir like any other file. json_object_get adds a
                // reference, so releasing the holder does not free the value that the root still
                // owns.
                json_object* holder = json_object_new_object();
                json_object_object_add(holder, "file", json_object_get(f));
                const bool ok = Bytes(c, holder, parts[k]);
                json_object_put(holder);
                if (!ok) return false;
            }
            int32_t pw = 0, ph = 0;
            if (!Get(c, v, "page_width", &pw) || !Get(c, v, "page_height", &ph)) return false;
            // Kind 2, with data built by SkeletonRecord from the JSON and atlas texts, the image
            // bytes and the page size.
            s.specialKind = 2;
            s.specialData = SkeletonRecord(std::string(json.begin(), json.end()), std::string(atlas.begin(), atlas.end()),
                                           image, pw, ph);
        }
        game->sprites.push_back(s);
    }
    return true;
}

// "fonts": a list of fonts by index; null is an empty slot. See the README
// for the keys.
bool ParseFonts(Ctx& c, json_object* root, Game* game)
{
    json_object* list = Array(c, root, "fonts");
    if (!list) return c.error->empty();
    game->writeFonts = true;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* e = json_object_array_get_idx(list, i);
        Font f;
        if (!e) {
            f.present = false;
            game->fonts.push_back(f);
            continue;
        }
        OptString name, face;
        // Read as numbers; any nonzero value sets bold or italic.
        uint32_t bold = 0, italic = 0;
        json_object* v;
        if (!GetText(c, e, "name", &name) || !GetText(c, e, "face", &face) || !Get(c, e, "size", &f.size) ||
            !Get(c, e, "bold", &bold) || !Get(c, e, "italic", &italic) || !Get(c, e, "first", &f.first) ||
            !Get(c, e, "last", &f.last) || !Get(c, e, "charset", &f.charset) ||
            !Get(c, e, "antialias", &f.antialias) || !Get(c, e, "page", &f.page))
            return false;
        f.name = name ? *name : "font" + std::to_string(i);
        f.faceName = face;
        f.bold = bold != 0;
        f.italic = italic != 0;
        // xscale and yscale accept integers or reals, and an absent one keeps Font's default.
        for (const char* key : {"xscale", "yscale"})
            if (json_object_object_get_ex(e, key, &v)) {
                if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))
                    return c.Fail(std::string("\"") + key + "\" must be a number");
                (key[0] == 'x' ? f.xscale : f.yscale) = (float)json_object_get_double(v);
            }
        json_object* glyphs = Array(c, e, "glyphs");
        if (!glyphs && !c.error->empty()) return false;
        for (size_t k = 0; glyphs && k < json_object_array_length(glyphs); ++k) {
            json_object* item = json_object_array_get_idx(glyphs, k);
            // Every glyph is a fixed list of seven numbers.
            if (!json_object_is_type(item, json_type_array) || json_object_array_length(item) != 7)
                return c.Fail("each glyph is [character, x, y, width, height, shift, offset]");
            int32_t g[7];
            for (size_t j = 0; j < 7; ++j) {
                uint64_t n;
                if (!Number(c, json_object_array_get_idx(item, j), "glyphs", &n)) return false;
                g[j] = (int32_t)n;
            }
            // Values are narrowed after reading: a character of 70000 becomes 4464 as a uint16_t,
            // and a coordinate of 40000 wraps to a negative int16_t.
            f.glyphs.push_back({(uint16_t)g[0], (int16_t)g[1], (int16_t)g[2], (int16_t)g[3], (int16_t)g[4],
                                (int16_t)g[5], (int16_t)g[6]});
        }
        if (json_object_object_get_ex(e, "glyph_count", &v)) {
            uint32_t n = 0;
            if (!Get(c, e, "glyph_count", &n)) return false;
            f.glyphCountOverride = n;
        }
        game->fonts.push_back(f);
    }
    // "font_chars" sits at the top level but is read only here, after the early return above, so
    // it is ignored when there is no "fonts" list.
    if (!NumberList(c, root, "font_chars", &game->fontCharTable)) return false;
    return true;
}

// "sounds": a list of SOND entries by index; null is an empty slot. See the
// README for the keys.
bool ParseSounds(Ctx& c, json_object* root, Game* game)
{
    json_object* list = Array(c, root, "sounds");
    if (!list) return c.error->empty();
    game->writeSounds = true;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* e = json_object_array_get_idx(list, i);
        Sound s;
        if (!e) {
            s.present = false;
            game->sounds.push_back(s);
            continue;
        }
        OptString name;
        json_object* v;
        if (!GetText(c, e, "name", &name) || !Get(c, e, "kind", &s.kind) || !GetText(c, e, "extension", &s.extension) ||
            !GetText(c, e, "file_name", &s.fileName) || !Get(c, e, "effects", &s.effects) ||
            !Get(c, e, "group", &s.group) || !Get(c, e, "audio", &s.audio))
            return false;
        // Volume and pan are replaced only when given, and both accept integers or reals.
        if (json_object_object_get_ex(e, "volume", &v) && !Real(c, v, "volume", &s.volume)) return false;
        if (json_object_object_get_ex(e, "pan", &v) && !Real(c, v, "pan", &s.pan)) return false;
        s.name = name ? *name : "sound" + std::to_string(i);
        game->sounds.push_back(s);
    }
    return true;
}

// "audio": a list of AUDO entries by index; null is an empty slot. Each
// entry's bytes come from "file", "hex" or "size" as for textures, or from
// "tone": {"rate", "seconds", "frequency", "amplitude"}, a generated WAV.
bool ParseAudio(Ctx& c, json_object* root, Game* game)
{
    json_object* list = Array(c, root, "audio");
    if (!list) return c.error->empty();
    game->writeAudio = true;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* e = json_object_array_get_idx(list, i);
        AudioEntry a;
        json_object* tone;
        if (!e) {
            a.present = false;
        } else if (json_object_object_get_ex(e, "tone", &tone)) {
            uint32_t rate = 22050;
            float seconds = 1.0f, frequency = 440.0f, amplitude = 0.5f;
            json_object* v;
            if (!Get(c, tone, "rate", &rate)) return false;
            if (json_object_object_get_ex(tone, "seconds", &v) && !Real(c, v, "seconds", &seconds)) return false;
            if (json_object_object_get_ex(tone, "frequency", &v) && !Real(c, v, "frequency", &frequency)) return false;
            if (json_object_object_get_ex(tone, "amplitude", &v) && !Real(c, v, "amplitude", &amplitude)) return false;
            // !(seconds > 0) also rejects NaN, which the plain comparison seconds <= 0 would let
            // through; a zero rate also fails here.
            if (rate == 0 || !(seconds > 0) || seconds > 600) return c.Fail("a tone needs a rate and 0 to 600 seconds");
            a.bytes = MakeToneWav(rate, seconds, frequency, amplitude);
        } else if (!Bytes(c, e, &a.bytes)) {
            return false;
        }
        game->audio.push_back(a);
    }
    return true;
}

} // namespace

// Parses one description into *game. It returns false with a message in *error on the first
// problem, and true with *game fully replaced on success.
bool ParseGameDescription(const std::string& text, const std::string& baseDir, Game* game, std::string* error)
{
    error->clear();
    Ctx c{baseDir, error};
    json_tokener* tok = json_tokener_new();
    // The length includes the terminating NUL, so the tokenizer sees the end of input instead of
    // waiting for more.
    json_object* root = json_tokener_parse_ex(tok, text.c_str(), (int)text.size() + 1);
    json_tokener_error jerr = json_tokener_get_error(tok);
    json_tokener_free(tok);
    // Any tokenizer error, incomplete input included, fails with json-c's own description; a
    // partial root is released first.
    if (!root || jerr != json_tokener_success) {
        if (root) json_object_put(root);
        *error = std::string("not valid JSON: ") + json_tokener_error_desc(jerr);
        return false;
    }
    // Holder releases the root on every later return, success or failure, so the whole tree,
    // including the values the helpers read, stays alive until the parse ends.
    struct Holder {
        json_object* o;
        ~Holder() { json_object_put(o); }
    } holder{root};
    // Up to here *game is untouched; from the reset on, a failure can leave it partly filled.
    if (!json_object_is_type(root, json_type_object)) return c.Fail("the description must be a JSON object");

    *game = Game{};
    json_object* v;
    // "general" and "options" may be null to clear the block; an object is parsed into the
    // existing block.
    if (json_object_object_get_ex(root, "general", &v)) {
        if (!v) game->general.reset();
        else if (!ParseGeneral(c, v, &*game->general)) return false;
    }
    if (json_object_object_get_ex(root, "options", &v)) {
        if (!v) game->options.reset();
        else if (!ParseOptions(c, v, &*game->options)) return false;
    }
    // Same pattern as in the helpers: a present list is read, an absent one is skipped, and a
    // non-list fails through the error Array recorded.
    if (json_object* list = Array(c, root, "strings")) {
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* s = json_object_array_get_idx(list, i);
            if (!json_object_is_type(s, json_type_string)) return c.Fail("\"strings\" holds texts");
            game->strings.emplace_back(json_object_get_string(s), (size_t)json_object_get_string_len(s));
        }
    } else if (!error->empty()) {
        return false;
    }
    if (json_object* list = Array(c, root, "code")) {
        game->writeCode = true;
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* e = json_object_array_get_idx(list, i);
            CodeEntry entry;
            OptString name;
            if (!GetText(c, e, "name", &name) || !NumberList(c, e, "words", &entry.words)) return false;
            // An unnamed code entry at index 2 becomes "code2"; "words" is read as a list of
            // numbers.
            entry.name = name ? *name : "code" + std::to_string(i);
            game->code.push_back(entry);
        }
    } else if (!error->empty()) {
        return false;
    }
    // Native code: the code fields are indices into the executable's table.
    if (!Get(c, root, "native_code", &game->nativeCode)) return false;
    // Each reference list sets its own write flag through ParseReferences.
    if (!ParseReferences(c, root, "variables", &game->variables, &game->writeVariables) ||
        !ParseReferences(c, root, "functions", &game->functions, &game->writeFunctions))
        return false;
    if (json_object* list = Array(c, root, "texture_pages")) {
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* e = json_object_array_get_idx(list, i);
            TexturePage page;
            std::vector<int16_t> fields;
            if (!Get(c, e, "texture", &page.texture) || !NumberList(c, e, "fields", &fields)) return false;
            // Up to ten fields are used, each narrowed to int16_t; extra fields are dropped and
            // missing ones keep their defaults.
            for (size_t k = 0; k < fields.size() && k < 10; ++k) page.fields[k] = fields[k];
            game->texturePages.push_back(page);
        }
    } else if (!error->empty()) {
        return false;
    }
    if (json_object* list = Array(c, root, "textures")) {
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* e = json_object_array_get_idx(list, i);
            Texture t;
            // Each texture's image bytes come from "hex", "file" or "size", resolved against the
            // base directory.
            if (!Get(c, e, "flags", &t.flags) || !Bytes(c, e, &t.image)) return false;
            game->textures.push_back(t);
        }
    } else if (!error->empty()) {
        return false;
    }
    if (json_object* list = Array(c, root, "chunks")) {
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* e = json_object_array_get_idx(list, i);
            RawChunk raw;
            OptString tag;
            // An absent or null tag fails with this message; a tag that is not text fails inside
            // GetText first, and Fail keeps that earlier message.
            if (!GetText(c, e, "tag", &tag) || !tag) return c.Fail("each of \"chunks\" needs a tag");
            raw.tag = *tag;
            if (!Bytes(c, e, &raw.body)) return false;
            game->raw.push_back(raw);
        }
    } else if (!error->empty()) {
        return false;
    }
    // Sections run in this fixed order and stop at the first failure, so only the earliest problem
    // is reported.
    if (!ParseTimeLines(c, root, game)) return false;
    if (!ParsePaths(c, root, game)) return false;
    if (!ParseSprites(c, root, game)) return false;
    if (!ParseSounds(c, root, game) || !ParseAudio(c, root, game)) return false;
    if (!ParseShaders(c, root, game)) return false;
    if (!ParseFonts(c, root, game)) return false;
    // Every item of "order" is read as a string.
    if (json_object* list = Array(c, root, "order")) {
        for (size_t i = 0; i < json_object_array_length(list); ++i)
            game->order.emplace_back(json_object_get_string(json_object_array_get_idx(list, i)));
    } else if (!error->empty()) {
        return false;
    }
    return true;
}

// Loads the whole file as text and parses it with the file's directory as the base for relative
// "file" names.
bool ReadGameDescriptionFile(const std::string& path, Game* game, std::string* error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << f.rdbuf();
    size_t slash = path.rfind('/');
    // The base is everything before the last slash: "games/demo.json" gives "games", "demo.json"
    // gives ".", and "/demo.json" gives an empty base, so Bytes uses relative names unchanged.
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    return ParseGameDescription(text.str(), dir, game, error);
}

} // namespace fwpack
