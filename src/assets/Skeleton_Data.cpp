// Reading skeletons: the atlas text and the skeleton JSON (formats in
// Skeleton_Data.h). Both come from data files and from files next to the
// game, so every name, index and count is checked and a malformed text is
// refused with a message instead of being trusted.
#include "assets/Skeleton_Data.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace skel {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF text reads like LF text;
// newlines never reach here because Create splits on them first. For example " size: 2, 2\r"
// becomes "size: 2, 2", and an all-blank line becomes empty, which Create takes as the end of a
// page.
std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// "a, b" into two integers; false when either is missing or not a number.
bool ReadPair(const std::string& value, int* a, int* b)
{
    int n = 0;
    // Spaces in the format match any run of whitespace, including none, so "2048,1024" and "2048 ,
    // 1024" both give two numbers; %n records how many characters were consumed and is not counted
    // in the return value of 2.
    if (std::sscanf(value.c_str(), "%d , %d%n", a, b, &n) != 2) return false;
    // Anything left after the second number other than whitespace refuses the pair, so "3, 4x" or
    // "3, 4, 5" is an error instead of a silent partial read.
    return Trim(value.substr((size_t)n)).empty();
}

// Reports a problem: the text with the offending name.
bool Fail(std::string* error, const std::string& text)
{
    // The error pointer may be null. Fail always returns false, so Reader can write "return
    // Bad(...)", and Create uses "Fail(...), nullptr" to set the message and return a null atlas
    // in one statement.
    if (error) *error = text;
    return false;
}

} // namespace

// ---- atlas --------------------------------------------------------------------------------------

void Atlas::UpdateUVs(AtlasRegion* r)
{
    // A page with no positive size, or a region with no page, divides by 1, so u and v are left as
    // texel coordinates instead of dividing by zero. Example: page width 256, region x 64 and
    // width 32 give u = 0.25 and u2 = 0.375.
    const float pw = r->page && r->page->width > 0 ? (float)r->page->width : 1.0f;
    const float ph = r->page && r->page->height > 0 ? (float)r->page->height : 1.0f;
    r->u = (float)r->x / pw;
    r->v = (float)r->y / ph;
    // A turned region occupies height x width texels on its page.
    const int w = r->rotate ? r->height : r->width, h = r->rotate ? r->width : r->height;
    r->u2 = (float)(r->x + w) / pw;
    r->v2 = (float)(r->y + h) / ph;
}

// Reads the atlas one line at a time with three pieces of state: the open page, the open region
// and whether key lines still belong to the page. On any failure the unique_ptr frees every page
// and region read so far. On success ownership of the raw pointer passes to the caller.
Atlas* Atlas::Create(const char* text, size_t length, const std::string& folder, PageLoader loader, void* user,
                     std::string* error)
{
    auto atlas = std::make_unique<Atlas>();
    AtlasPage* page = nullptr;
    AtlasRegion* region = nullptr;
    bool pageKeys = false; // the lines after a page name are its keys until a region starts
    size_t pos = 0;
    int line = 0;
    // Runs once a page's lines are all read. The loader gets the folder and page name joined
    // exactly as given, with no separator added. The UVs of that page's regions are computed only
    // after the loader has run, and only once the page size and all its regions are known. This
    // returns true in every case.
    auto finishPage = [&]() -> bool {
        if (page == nullptr) return true;
        if (loader) loader(page, folder + page->name, user);
        for (auto& r : atlas->regions)
            if (r->page == page) UpdateUVs(r.get());
        return true;
    };
    // Checks the region that was open, once all its keys are in, because xy, size and orig may
    // come in any order. A region with no orig line, or with orig 0, takes its trimmed size as its
    // original size.
    auto checkRegion = [&]() -> bool {
        if (region == nullptr) return true;
        if (region->width < 0 || region->height < 0 || region->x < 0 || region->y < 0 ||
            region->x > MAX_PAGE_SIDE || region->y > MAX_PAGE_SIDE || region->width > MAX_PAGE_SIDE ||
            region->height > MAX_PAGE_SIDE)
            return Fail(error, "atlas region \"" + region->name + "\" has a bad place or size");
        if (region->originalWidth == 0) region->originalWidth = region->width;
        if (region->originalHeight == 0) region->originalHeight = region->height;
        return true;
    };
    // Uses <= so that a last line with no trailing newline is still read. Example: for "a\n" of
    // length 2, "a" is read, then pos is 2 and an empty line is read, which closes the page and
    // breaks.
    while (pos <= length) {
        size_t end = pos;
        while (end < length && text[end] != '\n') ++end;
        std::string raw(text + pos, end - pos);
        // Skips the '\n' itself; after the final line pos is length + 1, which ends the loop.
        pos = end + 1;
        ++line;
        const std::string s = Trim(raw);
        if (s.empty()) {
            // A blank line ends a page.
            if (!checkRegion() || !finishPage()) return nullptr;
            page = nullptr;
            region = nullptr;
            pageKeys = false;
            if (end >= length) break;
            continue;
        }
        const size_t colon = s.find(':');
        // A line with no colon is a name. The first name after a blank line opens a page, and each
        // later name opens a region on that page.
        if (colon == std::string::npos) {
            if (!checkRegion()) return nullptr;
            if (page == nullptr) {
                // Page and region counts are capped so a huge text cannot grow the atlas without
                // bound.
                if (atlas->pages.size() >= MAX_ITEMS) return Fail(error, "atlas has too many pages"), nullptr;
                atlas->pages.push_back(std::make_unique<AtlasPage>());
                page = atlas->pages.back().get();
                page->name = s;
                pageKeys = true;
                region = nullptr;
            } else {
                if (atlas->regions.size() >= MAX_ITEMS) return Fail(error, "atlas has too many regions"), nullptr;
                atlas->regions.push_back(std::make_unique<AtlasRegion>());
                region = atlas->regions.back().get();
                region->name = s;
                region->page = page;
                pageKeys = false;
            }
            continue;
        }
        // The line is split at its first colon only, so a value may itself contain colons.
        const std::string key = Trim(s.substr(0, colon)), value = Trim(s.substr(colon + 1));
        if (page == nullptr) return Fail(error, "atlas line " + std::to_string(line) + " comes before any page"), nullptr;
        // pageKeys is only false while a page is open once a region has been named on it, so
        // region is non-null in the key handling below. Of the page keys, only size is read.
        if (pageKeys) {
            if (key == "size") {
                if (!ReadPair(value, &page->width, &page->height) || page->width <= 0 || page->height <= 0 ||
                    page->width > MAX_PAGE_SIDE || page->height > MAX_PAGE_SIDE)
                    return Fail(error, "atlas page \"" + page->name + "\" has a bad size"), nullptr;
            }
            continue; // format, filter, repeat: not used
        }
        if (key == "xy") {
            if (!ReadPair(value, &region->x, &region->y)) return Fail(error, "atlas region \"" + region->name + "\": bad xy"), nullptr;
        } else if (key == "size") {
            // The range of the size is checked later, in checkRegion, once the region is complete.
            if (!ReadPair(value, &region->width, &region->height))
                return Fail(error, "atlas region \"" + region->name + "\": bad size"), nullptr;
        } else if (key == "orig") {
            if (!ReadPair(value, &region->originalWidth, &region->originalHeight) || region->originalWidth < 0 ||
                region->originalHeight < 0 || region->originalWidth > MAX_PAGE_SIDE ||
                region->originalHeight > MAX_PAGE_SIDE)
                return Fail(error, "atlas region \"" + region->name + "\": bad orig"), nullptr;
        } else if (key == "offset") {
            int ox, oy;
            if (!ReadPair(value, &ox, &oy) || std::abs(ox) > MAX_PAGE_SIDE || std::abs(oy) > MAX_PAGE_SIDE)
                return Fail(error, "atlas region \"" + region->name + "\": bad offset"), nullptr;
            region->offsetX = (float)ox;
            region->offsetY = (float)oy;
        } else if (key == "rotate") {
            // Any value other than exactly "true" leaves the region unrotated.
            region->rotate = value == "true";
        } else if (key == "index") {
            // atoi gives 0 for text that is not a number; the index has no range check.
            region->index = std::atoi(value.c_str());
        }
    }
    // Closes the last region and page when the text does not end with a blank line. After the
    // blank-line path, page and region are already null, so both calls return true at once.
    if (!checkRegion() || !finishPage()) return nullptr;
    if (atlas->pages.empty()) return Fail(error, "atlas has no page"), nullptr;
    return atlas.release();
}

// Linear search where the first match wins. Region names are not checked for duplicates, so a
// later region with the same name is never returned.
AtlasRegion* Atlas::FindRegion(const std::string& name) const
{
    for (auto& r : regions)
        if (r->name == name) return r.get();
    return nullptr;
}

// ---- skeleton JSON ------------------------------------------------------------------------------

namespace {

// Reads the JSON sections into data in a fixed order, because each one looks up names from the
// ones before it: slots name bones, skins are keyed by slot, and animation events name events.
// Every method returns false after storing one message in error, and the first failure stops the
// whole read.
class Reader {
public:
    const Atlas* atlas;
    std::string* error;
    SkeletonData* data;

    bool Bad(const std::string& text) { return Fail(error, text); }

    // Returns null for a null or non-object o as well as for a missing key. A lookup on an absent
    // parent therefore falls through to the caller's fallback instead of failing.
    static json_object* Get(json_object* o, const char* key)
    {
        json_object* v = nullptr;
        if (o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v)) return v;
        return nullptr;
    }
    // A number member; false (with the message) when present but not a
    // finite number.
    bool Number(json_object* o, const char* key, float fallback, float* out, const std::string& where)
    {
        json_object* v = Get(o, key);
        // A missing member or a JSON null is not an error; it gives the fallback, such as 1 for a
        // scale.
        if (v == nullptr || json_object_is_type(v, json_type_null)) {
            *out = fallback;
            return true;
        }
        if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))
            return Bad(where + ": \"" + key + "\" is not a number");
        const double d = json_object_get_double(v);
        // Magnitudes above 1e9 are refused, so the stored float is always finite and far from
        // float overflow.
        if (!std::isfinite(d) || std::fabs(d) > 1e9) return Bad(where + ": \"" + key + "\" is out of range");
        *out = (float)d;
        return true;
    }
    // A member of the wrong type is not reported; it quietly gives the fallback, the same as a
    // missing member.
    static std::string String(json_object* o, const char* key, const std::string& fallback)
    {
        json_object* v = Get(o, key);
        if (v == nullptr || !json_object_is_type(v, json_type_string)) return fallback;
        return json_object_get_string(v);
    }
    // Leaves c untouched when "color" is absent, so the caller's default stands. Otherwise it
    // needs exactly eight characters, read as four hex pairs. Example: "ff800080" gives r = 1, g =
    // 128/255 ≈ 0.502, b = 0 and a ≈ 0.502.
    bool ColourOf(json_object* o, Colour* c, const std::string& where)
    {
        json_object* v = Get(o, "color");
        if (v == nullptr) return true;
        const char* s = json_object_is_type(v, json_type_string) ? json_object_get_string(v) : nullptr;
        if (s == nullptr || std::strlen(s) != 8) return Bad(where + ": \"color\" is not rrggbbaa");
        float* parts[4] = {&c->r, &c->g, &c->b, &c->a};
        for (int i = 0; i < 4; ++i) {
            unsigned int byte;
            char two[3] = {s[2 * i], s[2 * i + 1], 0};
            char* endp = nullptr;
            byte = (unsigned int)std::strtoul(two, &endp, 16);
            // Both characters of the pair must be consumed by strtoul, so "fg" or a one-digit
            // value is refused.
            if (endp != two + 2) return Bad(where + ": \"color\" is not rrggbbaa");
            *parts[i] = (float)byte / 255.0f;
        }
        return true;
    }
    // Checks that v is an array and that its length is within the limit before any caller indexes
    // it.
    bool Array(json_object* v, const std::string& where, size_t limit, size_t* count)
    {
        if (!json_object_is_type(v, json_type_array)) return Bad(where + " is not an array");
        *count = json_object_array_length(v);
        if (*count > limit) return Bad(where + " has too many entries");
        return true;
    }
    // Unlike Number, the member is required here, and every element must be an int or a double;
    // the list is capped at MAX_VERTICES * 8 numbers. The output is resized first and then filled
    // by index.
    bool Floats(json_object* o, const char* key, std::vector<float>* out, const std::string& where)
    {
        json_object* v = Get(o, key);
        if (v == nullptr) return Bad(where + ": \"" + key + "\" is missing");
        size_t n;
        if (!Array(v, where + " \"" + key + "\"", MAX_VERTICES * 8, &n)) return false;
        out->resize(n);
        for (size_t i = 0; i < n; ++i) {
            json_object* e = json_object_array_get_idx(v, i);
            if (!json_object_is_type(e, json_type_double) && !json_object_is_type(e, json_type_int))
                return Bad(where + ": \"" + key + "\" holds a non-number");
            const double d = json_object_get_double(e);
            if (!std::isfinite(d) || std::fabs(d) > 1e9) return Bad(where + ": \"" + key + "\" is out of range");
            (*out)[i] = (float)d;
        }
        return true;
    }

    // Needs at least one bone. Each bone must name a parent defined earlier in the array, so a
    // bone's index is always greater than its parent's index.
    bool Bones(json_object* root)
    {
        json_object* bones = Get(root, "bones");
        if (bones == nullptr) return Bad("the skeleton has no \"bones\"");
        size_t n;
        if (!Array(bones, "\"bones\"", MAX_ITEMS, &n)) return false;
        if (n == 0) return Bad("the skeleton has no bones");
        for (size_t i = 0; i < n; ++i) {
            json_object* b = json_object_array_get_idx(bones, i);
            BoneData bd;
            bd.name = String(b, "name", "");
            const std::string where = "bone \"" + bd.name + "\"";
            if (bd.name.empty()) return Bad("bone " + std::to_string(i) + " has no name");
            // The lookup runs before the bone is pushed, so it only finds an earlier bone with the
            // same name.
            if (data->FindBone(bd.name) >= 0) return Bad(where + " is defined twice");
            json_object* p = Get(b, "parent");
            if (p != nullptr) {
                // A parent that is not a string becomes an empty name, and no bone can match it
                // because unnamed bones are refused above; it is therefore reported as a missing
                // parent.
                const std::string parent = json_object_is_type(p, json_type_string) ? json_object_get_string(p) : "";
                // Parents come before their children: the chain always
                // ends at the root and cannot loop.
                bd.parent = data->FindBone(parent);
                if (bd.parent < 0) return Bad(where + ": parent \"" + parent + "\" is not a bone defined before it");
            } else if (i != 0) {
                return Bad(where + " has no parent; only the first bone may be the root");
            }
            // Scales default to 1 and every other value defaults to 0.
            if (!Number(b, "length", 0, &bd.length, where) || !Number(b, "x", 0, &bd.x, where) ||
                !Number(b, "y", 0, &bd.y, where) || !Number(b, "rotation", 0, &bd.rotation, where) ||
                !Number(b, "scaleX", 1, &bd.scaleX, where) || !Number(b, "scaleY", 1, &bd.scaleY, where))
                return false;
            data->bones.push_back(bd);
        }
        return true;
    }

    // "slots" is optional. Each slot must name a bone that has already been read. The slot's
    // attachment name is only stored here; it is not checked against the skins.
    bool Slots(json_object* root)
    {
        json_object* slots = Get(root, "slots");
        if (slots == nullptr) return true;
        size_t n;
        if (!Array(slots, "\"slots\"", MAX_ITEMS, &n)) return false;
        for (size_t i = 0; i < n; ++i) {
            json_object* s = json_object_array_get_idx(slots, i);
            SlotData sd;
            sd.name = String(s, "name", "");
            const std::string where = "slot \"" + sd.name + "\"";
            if (sd.name.empty()) return Bad("slot " + std::to_string(i) + " has no name");
            if (data->FindSlot(sd.name) >= 0) return Bad(where + " is defined twice");
            const std::string bone = String(s, "bone", "");
            sd.bone = data->FindBone(bone);
            if (sd.bone < 0) return Bad(where + ": bone \"" + bone + "\" does not exist");
            sd.attachment = String(s, "attachment", "");
            if (!ColourOf(s, &sd.colour, where)) return false;
            data->slots.push_back(sd);
        }
        return true;
    }

    // Runs only after vertexCount is set and limited by the caller. Triangle indices are read as
    // floats and must be whole numbers in 0..vertexCount-1 before they are narrowed to uint16_t.
    // "uvs" must then hold exactly one u, v pair per vertex.
    bool MeshIndices(Attachment* a, const std::string& where, json_object* o)
    {
        std::vector<float> tri;
        if (!Floats(o, "triangles", &tri, where)) return false;
        if (tri.size() % 3 != 0) return Bad(where + ": \"triangles\" is not a list of triples");
        for (float t : tri) {
            if (t < 0 || t >= (float)a->vertexCount || t != std::floor(t))
                return Bad(where + ": triangle index " + std::to_string(t) + " is outside the vertices");
            a->triangles.push_back((uint16_t)t);
        }
        if (!Floats(o, "uvs", &a->regionUVs, where)) return false;
        if (a->regionUVs.size() != (size_t)a->vertexCount * 2) return Bad(where + ": \"uvs\" does not match the vertices");
        return true;
    }

    // The weighted vertex list: per vertex a count then that many (bone,
    // x, y, weight); every bone index must exist.
    bool Weighted(Attachment* a, const std::string& where)
    {
        const std::vector<float>& v = a->vertices;
        size_t i = 0;
        int count = 0;
        while (i < v.size()) {
            const float n = v[i++];
            // The check i + 4n <= size keeps every later read inside the list, and a count above
            // the number of bones is refused. A count of 0 is allowed and gives a vertex with no
            // bones.
            if (n < 0 || n != std::floor(n) || n > (float)data->bones.size() || i + 4 * (size_t)n > v.size())
                return Bad(where + ": a weighted vertex has a bad bone count");
            // Example: [2, 0,x,y,w, 1,x,y,w, 1, 0,x,y,w] reads a count of 2 (bones 0 and 1), then
            // a count of 1 (bone 0), ends with i at 14, and gives vertexCount 2.
            for (int k = 0; k < (int)n; ++k, i += 4) {
                const float bone = v[i];
                if (bone < 0 || bone >= (float)data->bones.size() || bone != std::floor(bone))
                    return Bad(where + ": a weighted vertex names bone " + std::to_string((int)bone) + " that does not exist");
            }
            ++count;
        }
        a->vertexCount = count;
        return true;
    }

    // The path defaults to the "name" member, and then to the attachment's key. Colour is read for
    // every type. Bounding boxes return before the atlas lookup; region and mesh attachments must
    // find their path in the atlas, so a null atlas refuses them.
    bool AttachmentOf(json_object* o, const std::string& name, Attachment* a, const std::string& where)
    {
        a->name = name;
        a->path = String(o, "path", String(o, "name", name));
        const std::string type = String(o, "type", "region");
        if (!ColourOf(o, &a->colour, where)) return false;
        if (type == "region") {
            a->kind = ATTACHMENT_REGION;
            // Width and height default to 32 when absent.
            if (!Number(o, "x", 0, &a->x, where) || !Number(o, "y", 0, &a->y, where) ||
                !Number(o, "rotation", 0, &a->rotation, where) || !Number(o, "scaleX", 1, &a->scaleX, where) ||
                !Number(o, "scaleY", 1, &a->scaleY, where) || !Number(o, "width", 32, &a->width, where) ||
                !Number(o, "height", 32, &a->height, where))
                return false;
        } else if (type == "boundingbox") {
            a->kind = ATTACHMENT_BOUNDING_BOX;
            if (!Floats(o, "vertices", &a->vertices, where)) return false;
            // Example: six numbers make a three-point box; five numbers or four numbers are
            // refused.
            if (a->vertices.size() % 2 != 0 || a->vertices.size() < 6)
                return Bad(where + ": a bounding box needs at least three x, y pairs");
            a->vertexCount = (int)a->vertices.size() / 2;
            return true;
        } else if (type == "mesh" || type == "skinnedmesh") {
            a->kind = type == "mesh" ? ATTACHMENT_MESH : ATTACHMENT_SKINNED_MESH;
            if (!Floats(o, "vertices", &a->vertices, where)) return false;
            if (a->kind == ATTACHMENT_MESH) {
                if (a->vertices.size() % 2 != 0) return Bad(where + ": \"vertices\" is not a list of x, y pairs");
                a->vertexCount = (int)a->vertices.size() / 2;
            } else if (!Weighted(a, where)) {
                return false;
            }
            // The vertex limit is checked before any triangle index is read or compared.
            if (a->vertexCount > (int)MAX_VERTICES) return Bad(where + " has too many vertices");
            if (!MeshIndices(a, where, o)) return false;
        } else {
            return Bad(where + ": unknown attachment type \"" + type + "\"");
        }
        const AtlasRegion* region = atlas ? atlas->FindRegion(a->path) : nullptr;
        if (region == nullptr) return Bad(where + ": region \"" + a->path + "\" is not in the atlas");
        // SetRegion must come after MeshIndices because it maps the regionUVs read there into page
        // coordinates. UpdateOffset needs the region sizes that SetRegion copies.
        a->SetRegion(region);
        if (a->kind == ATTACHMENT_REGION) a->UpdateOffset();
        return true;
    }

    // Walks skins, then the slots within each skin, then the attachments within each slot. The
    // attachment cap counts across all skins together. A skin is only stored once all of its
    // attachments have been read; a failure frees it.
    bool Skins(json_object* root)
    {
        json_object* skins = Get(root, "skins");
        if (skins == nullptr) return true;
        if (!json_object_is_type(skins, json_type_object)) return Bad("\"skins\" is not an object");
        size_t total = 0;
        json_object_object_foreach(skins, skinName, skinValue)
        {
            if (data->skins.size() >= MAX_ITEMS) return Bad("too many skins");
            if (!json_object_is_type(skinValue, json_type_object)) return Bad("skin \"" + std::string(skinName) + "\" is not an object");
            auto skin = std::make_unique<Skin>();
            skin->name = skinName;
            json_object_object_foreach(skinValue, slotName, slotValue)
            {
                const int slot = data->FindSlot(slotName);
                if (slot < 0) return Bad("skin \"" + skin->name + "\": slot \"" + slotName + "\" does not exist");
                if (!json_object_is_type(slotValue, json_type_object)) return Bad("skin \"" + skin->name + "\": slot entry is not an object");
                json_object_object_foreach(slotValue, attName, attValue)
                {
                    // The pre-increment counts this attachment, so at most MAX_ITEMS attachments
                    // are accepted in total.
                    if (++total > MAX_ITEMS) return Bad("too many attachments");
                    auto a = std::make_unique<Attachment>();
                    const std::string where = "attachment \"" + std::string(attName) + "\" of skin \"" + skin->name + "\"";
                    if (!AttachmentOf(attValue, attName, a.get(), where)) return false;
                    skin->attachments[{slot, attName}] = std::move(a);
                }
            }
            // The pointer stays valid after the push, because skins holds unique_ptrs and a vector
            // that grows moves the pointers, not the Skin objects.
            if (skin->name == "default") data->defaultSkin = skin.get();
            data->skins.push_back(std::move(skin));
        }
        return true;
    }

    bool Events(json_object* root)
    {
        json_object* events = Get(root, "events");
        if (events == nullptr) return true;
        if (!json_object_is_type(events, json_type_object)) return Bad("\"events\" is not an object");
        json_object_object_foreach(events, name, value)
        {
            if (data->events.size() >= MAX_ITEMS) return Bad("too many events");
            auto e = std::make_unique<EventData>();
            e->name = name;
            float iv = 0;
            // "int" is read as a float and then truncated, so 2.7 becomes 2 and -2.7 becomes -2.
            if (!Number(value, "int", 0, &iv, "event \"" + e->name + "\"") ||
                !Number(value, "float", 0, &e->floatValue, "event \"" + e->name + "\""))
                return false;
            e->intValue = (int)iv;
            e->stringValue = String(value, "string", "");
            data->events.push_back(std::move(e));
        }
        return true;
    }

    // Leaves c as it is when "curve" is absent or is "linear". Any other string except "stepped"
    // is refused. Otherwise the curve must be an array of exactly four numbers, and the y values
    // are only bounded to ±1e6.
    bool CurveOf(json_object* key, Curve* c, const std::string& where)
    {
        json_object* v = Get(key, "curve");
        if (v == nullptr) return true;
        if (json_object_is_type(v, json_type_string)) {
            const std::string s = json_object_get_string(v);
            if (s == "stepped") c->kind = Curve::STEPPED;
            else if (s != "linear") return Bad(where + ": unknown curve \"" + s + "\"");
            return true;
        }
        std::vector<float> p;
        size_t n;
        // A failed Array call has already stored its own message; Bad replaces it with this one.
        if (!Array(v, where + " curve", 4, &n) || n != 4) return Bad(where + ": a curve is four numbers");
        for (size_t i = 0; i < 4; ++i) {
            json_object* e = json_object_array_get_idx(v, i);
            const double d = json_object_get_double(e);
            if (!std::isfinite(d) || std::fabs(d) > 1e6) return Bad(where + ": bad curve value");
            p.push_back((float)d);
        }
        // The control points' x must lie in 0..1 for the curve to be a
        // function of time.
        if (p[0] < 0 || p[0] > 1 || p[2] < 0 || p[2] > 1) return Bad(where + ": curve x values must lie in 0..1");
        c->kind = Curve::BEZIER;
        c->cx1 = p[0];
        c->cy1 = p[1];
        c->cx2 = p[2];
        c->cy2 = p[3];
        return true;
    }

    // The keys of a timeline: times (non-decreasing, 0 or more) and
    // `width` values read by `read`.
    template <typename ReadKey>
    bool Keys(json_object* keys, Timeline* t, const std::string& where, float* duration, ReadKey read)
    {
        size_t n;
        if (!Array(keys, where, MAX_KEYS, &n)) return false;
        if (n == 0) return Bad(where + " has no keys");
        float last = 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* k = json_object_array_get_idx(keys, i);
            float time;
            if (!Number(k, "time", 0, &time, where)) return false;
            // Because last starts at 0, a negative first time is also caught by time < last.
            if (time < 0 || time < last) return Bad(where + ": key times must be 0 or more and in order");
            last = time;
            t->times.push_back(time);
            Curve c;
            if (!CurveOf(k, &c, where)) return false;
            t->curves.push_back(c);
            if (!read(k)) return false;
        }
        // Times are in order, so last is the largest time; the animation's duration is the largest
        // final time over all of its timelines.
        if (last > *duration) *duration = last;
        return true;
    }

    // Builds one Timeline for each bone or slot kind, plus a single event timeline when "events"
    // is present. The animation is only added to data when every timeline has been read.
    bool AnimationOf(const std::string& name, json_object* o)
    {
        auto anim = std::make_unique<Animation>();
        anim->name = name;
        const std::string where = "animation \"" + name + "\"";
        if (json_object* bones = Get(o, "bones")) {
            if (!json_object_is_type(bones, json_type_object)) return Bad(where + ": \"bones\" is not an object");
            json_object_object_foreach(bones, boneName, boneValue)
            {
                const int bone = data->FindBone(boneName);
                if (bone < 0) return Bad(where + ": bone \"" + boneName + "\" does not exist");
                if (!json_object_is_type(boneValue, json_type_object)) return Bad(where + ": bone entry is not an object");
                json_object_object_foreach(boneValue, kindName, keys)
                {
                    Timeline t;
                    t.target = bone;
                    const std::string kind = kindName;
                    const std::string w = where + " bone \"" + boneName + "\" " + kind;
                    bool ok;
                    if (kind == "rotate") {
                        t.kind = TIMELINE_ROTATE;
                        // The lambda captures t by reference; it is the same Timeline whose times
                        // and curves Keys fills, so the values stay in step with the keys.
                        ok = Keys(keys, &t, w, &anim->duration, [&](json_object* k) {
                            float angle;
                            if (!Number(k, "angle", 0, &angle, w)) return false;
                            t.values.push_back(angle);
                            return true;
                        });
                    } else if (kind == "translate" || kind == "scale") {
                        t.kind = kind == "translate" ? TIMELINE_TRANSLATE : TIMELINE_SCALE;
                        // A missing x or y gives 1 for scale and 0 for translate, so an empty key
                        // means no change.
                        const float fallback = kind == "scale" ? 1.0f : 0.0f;
                        ok = Keys(keys, &t, w, &anim->duration, [&](json_object* k) {
                            float x, y;
                            if (!Number(k, "x", fallback, &x, w) || !Number(k, "y", fallback, &y, w)) return false;
                            t.values.push_back(x);
                            t.values.push_back(y);
                            return true;
                        });
                    } else {
                        return Bad(w + ": unknown bone timeline");
                    }
                    if (!ok) return false;
                    anim->timelines.push_back(std::move(t));
                }
            }
        }
        if (json_object* slots = Get(o, "slots")) {
            if (!json_object_is_type(slots, json_type_object)) return Bad(where + ": \"slots\" is not an object");
            json_object_object_foreach(slots, slotName, slotValue)
            {
                const int slot = data->FindSlot(slotName);
                if (slot < 0) return Bad(where + ": slot \"" + slotName + "\" does not exist");
                if (!json_object_is_type(slotValue, json_type_object)) return Bad(where + ": slot entry is not an object");
                json_object_object_foreach(slotValue, kindName, keys)
                {
                    Timeline t;
                    t.target = slot;
                    const std::string kind = kindName;
                    const std::string w = where + " slot \"" + slotName + "\" " + kind;
                    bool ok;
                    if (kind == "attachment") {
                        t.kind = TIMELINE_ATTACHMENT;
                        ok = Keys(keys, &t, w, &anim->duration, [&](json_object* k) {
                            // A missing or non-string name stores an empty string; the key is
                            // never refused here.
                            t.names.push_back(String(k, "name", ""));
                            return true;
                        });
                    } else if (kind == "color") {
                        t.kind = TIMELINE_COLOUR;
                        ok = Keys(keys, &t, w, &anim->duration, [&](json_object* k) {
                            Colour c;
                            if (!ColourOf(k, &c, w)) return false;
                            // A key with no "color" stores Colour's default values, always four
                            // numbers per key.
                            t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a});
                            return true;
                        });
                    } else {
                        return Bad(w + ": unknown slot timeline");
                    }
                    if (!ok) return false;
                    anim->timelines.push_back(std::move(t));
                }
            }
        }
        if (json_object* events = Get(o, "events")) {
            Timeline t;
            t.kind = TIMELINE_EVENT;
            const std::string w = where + " events";
            // "events" is an array of keys, checked by Keys, unlike the bone and slot sections,
            // which are objects. Each key's int, float and string default to the values of the
            // named event.
            bool ok = Keys(events, &t, w, &anim->duration, [&](json_object* k) {
                const std::string name = String(k, "name", "");
                const EventData* ed = data->FindEvent(name);
                if (ed == nullptr) return Bad(w + ": event \"" + name + "\" does not exist");
                Event e;
                e.data = ed;
                float iv;
                if (!Number(k, "int", (float)ed->intValue, &iv, w) ||
                    !Number(k, "float", ed->floatValue, &e.floatValue, w))
                    return false;
                e.intValue = (int)iv;
                e.stringValue = String(k, "string", ed->stringValue);
                t.events.push_back(e);
                return true;
            });
            if (!ok) return false;
            // Each successful key pushes exactly one time and one event, so the two lists have the
            // same length here.
            for (size_t i = 0; i < t.events.size(); ++i) t.events[i].time = t.times[i];
            anim->timelines.push_back(std::move(t));
        }
        data->animations.push_back(std::move(anim));
        return true;
    }

    // "animations" is optional; every entry must be an object and their number is capped.
    bool Animations(json_object* root)
    {
        json_object* anims = Get(root, "animations");
        if (anims == nullptr) return true;
        if (!json_object_is_type(anims, json_type_object)) return Bad("\"animations\" is not an object");
        json_object_object_foreach(anims, name, value)
        {
            if (data->animations.size() >= MAX_ITEMS) return Bad("too many animations");
            if (!json_object_is_type(value, json_type_object)) return Bad("animation \"" + std::string(name) + "\" is not an object");
            if (!AnimationOf(name, value)) return false;
        }
        return true;
    }
};

} // namespace

// json_tokener_parse_ex takes an int length, so longer text is refused first. The tokener is given
// a depth limit of 64. Every string the reader keeps is copied into a std::string, so freeing the
// root at the end leaves data complete.
SkeletonData* SkeletonData::ReadJson(const char* text, size_t length, const Atlas* atlas, std::string* error)
{
    if (text == nullptr || length > (size_t)INT32_MAX) {
        Fail(error, "no skeleton text");
        return nullptr;
    }
    json_tokener* tok = json_tokener_new_ex(64);
    if (tok == nullptr) {
        Fail(error, "out of memory");
        return nullptr;
    }
    json_object* root = json_tokener_parse_ex(tok, text, (int)length);
    const json_tokener_error jerr = json_tokener_get_error(tok);
    json_tokener_free(tok);
    // A parse that stops before the end of the text, or fails, reports the tokener's error; a
    // partial root is freed first.
    if (root == nullptr || jerr != json_tokener_success) {
        if (root) json_object_put(root);
        Fail(error, std::string("the skeleton JSON does not parse: ") + json_tokener_error_desc(jerr));
        return nullptr;
    }
    auto data = std::make_unique<SkeletonData>();
    Reader r{atlas, error, data.get()};
    // The && chain stops at the first section that fails, in the order the Reader needs.
    const bool ok = json_object_is_type(root, json_type_object) ? r.Bones(root) && r.Slots(root) && r.Skins(root) &&
                                                                       r.Events(root) && r.Animations(root)
                                                                 : r.Bad("the skeleton JSON is not an object");
    json_object_put(root);
    return ok ? data.release() : nullptr;
}

// Returns the first index with this name, or -1. The reader calls it for every bone, parent and
// slot, so its linear cost is bounded by the MAX_ITEMS cap.
int SkeletonData::FindBone(const std::string& name) const
{
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return (int)i;
    return -1;
}

int SkeletonData::FindSlot(const std::string& name) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return (int)i;
    return -1;
}

Skin* SkeletonData::FindSkin(const std::string& name) const
{
    for (auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}

Animation* SkeletonData::FindAnimation(const std::string& name) const
{
    for (auto& a : animations)
        if (a->name == name) return a.get();
    return nullptr;
}

EventData* SkeletonData::FindEvent(const std::string& name) const
{
    for (auto& e : events)
        if (e->name == name) return e.get();
    return nullptr;
}

// Attachments are keyed by the slot index together with the attachment name, so the same name can
// be used in different slots.
Attachment* Skin::Get(int slot, const std::string& name) const
{
    auto it = attachments.find({slot, name});
    return it == attachments.end() ? nullptr : it->second.get();
}

// ---- attachments --------------------------------------------------------------------------------

void Attachment::SetRegion(const AtlasRegion* region)
{
    // A region with no page gives texture -1.
    texture = region->page ? region->page->texture : -1;
    regionOffsetX = region->offsetX;
    regionOffsetY = region->offsetY;
    regionWidth = (float)region->width;
    regionHeight = (float)region->height;
    regionOriginalWidth = (float)region->originalWidth;
    regionOriginalHeight = (float)region->originalHeight;
    // Corners bottom-left, top-left, top-right, bottom-right; a turned
    // region has its image turned clockwise on the page.
    if (region->rotate) {
        const float c[8] = {region->u, region->v, region->u2, region->v, region->u2, region->v2, region->u, region->v2};
        std::memcpy(uvs, c, sizeof uvs);
    } else {
        // v grows downward because it comes from y / height, so bottom-left is (u, v2) and
        // top-left is (u, v). In the rotated case above, bottom-left moves to (u, v) and top-right
        // to (u2, v2).
        const float c[8] = {region->u, region->v2, region->u, region->v, region->u2, region->v, region->u2, region->v2};
        std::memcpy(uvs, c, sizeof uvs);
    }
    // Only meshes have regionUVs. These are 0..1 within the image and are mapped here into the
    // region's place on the page.
    if (!regionUVs.empty()) {
        meshUVs.resize(regionUVs.size());
        const float w = region->u2 - region->u, h = region->v2 - region->v;
        // The i + 1 bound keeps every read in range even if the list were odd; MeshIndices already
        // requires exactly two numbers per vertex.
        for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
            if (region->rotate) {
                // Turned clockwise: the image's left edge lies along the
                // page region's top, its top edge along the region's right.
                meshUVs[i] = region->u + (1.0f - regionUVs[i + 1]) * w;
                meshUVs[i + 1] = region->v + regionUVs[i] * h;
            } else {
                // Example: for u = 0.25 and u2 = 0.5, an image u of 0.5 maps to 0.375.
                meshUVs[i] = region->u + regionUVs[i] * w;
                meshUVs[i + 1] = region->v + regionUVs[i + 1] * h;
            }
        }
    }
}

// Fills offset with four corners in the same order as uvs: bottom-left, top-left, top-right,
// bottom-right. Example: width and height 100, scale 1, original size 100 x 100, region 80 x 60
// with offset (10, 20), and no rotation or position give (-40,-30), (-40,30), (40,30) and
// (40,-30).
void Attachment::UpdateOffset()
{
    // The region's trimmed image inside its original size, scaled to the
    // attachment's width and height, centred on (x, y) and turned.
    const float ow = regionOriginalWidth > 0 ? regionOriginalWidth : 1, oh = regionOriginalHeight > 0 ? regionOriginalHeight : 1;
    const float sx = width / ow * scaleX, sy = height / oh * scaleY;
    const float left = (-width / 2 * scaleX) + regionOffsetX * sx;
    const float bottom = (-height / 2 * scaleY) + regionOffsetY * sy;
    const float right = left + regionWidth * sx;
    const float top = bottom + regionHeight * sy;
    // The rotation is in degrees; each corner is turned about the origin and then moved to (x, y).
    const double r = (double)rotation * 3.14159265358979323846 / 180.0;
    const float cs = (float)std::cos(r), sn = (float)std::sin(r);
    const float px[4] = {left, left, right, right}, py[4] = {bottom, top, top, bottom};
    for (int i = 0; i < 4; ++i) {
        offset[2 * i] = px[i] * cs - py[i] * sn + x;
        offset[2 * i + 1] = px[i] * sn + py[i] * cs + y;
    }
}

} // namespace skel
