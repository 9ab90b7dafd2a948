// The carried game: a grid of 9 by 9 cells on which automata walk, bounce
// off the edges with a sound, and turn a quarter when they meet. The player
// adds and turns automata with the left button, removes them with the right
// one, hides the grid with Enter and ends the game with Escape.
#include "Game_Scripts.h"

#include <cstdlib>
#include <initializer_list>

#include "Game_Native.h"
#include "builtins/core/Function_Math.h"
#include "runner/control/Game_End.h"
#include "builtins/draw2d/BlendMode.h"

namespace {

// ---- constant data ------------------------------------------------------------------------------

// Ready-made real arguments 0 to 17 (the sound list's entries among them).
struct Constants {
    // The reals 0 to 17. They serve both as small arguments and as the entries of the sound list
    // that Create fills.
    SValue number[18];
    // 27 and 13 are passed to keyboard_check_pressed for Escape and Enter, 2 is the mouse button
    // that removes automata, and 7 caps the acceleration in Step.
    SValue k27, k13, k7, k2;
    Constants()
    {
        for (int i = 0; i < 18; i++) number[i] = SValue_Real(i);
        k27 = SValue_Real(27);
        k13 = SValue_Real(13);
        k7 = SValue_Real(7);
        k2 = SValue_Real(2);
    }
};
const Constants kC;

// Arguments go to the built-ins as addresses; the constants are never
// written through them.
inline SValue* K(const SValue& v) { return const_cast<SValue*>(&v); }
// N does no bounds check; every caller passes a value from 0 to 17.
inline SValue* N(int i) { return K(kC.number[i]); }

const char kUTime[] = "u_time";
const char kColon[] = ": ";
const char kComma[] = ", ";
// These pieces build the message "i: x, y @ d" in Alarm 0.
const char kAt[] = " @ ";

constexpr int32_t kNoIndex = (int32_t)0x80000000;

// Grid geometry: cells of 60 pixels drawn from x = 210.
constexpr double kCell = 60.0;
// With 9 columns the grid spans x = 210 to 750 and y = 0 to 540, so it sits centred in the 960 x
// 540 room.
constexpr double kLeft = 210.0;

// ---- static result values -----------------------------------------------------------------------

SValue s_Result[GS_COUNT] = {GameUndefined(), GameUndefined(), GameUndefined(), GameUndefined(), GameUndefined()};

// Releases whatever each script left in its static result at process exit.
void ReleaseResults()
{
    for (SValue& v : s_Result) SValue_Free(&v);
}
// The comma expression registers ReleaseResults during static initialisation; the bool itself is
// never read.
const bool s_ReleaseAtExit = (std::atexit(ReleaseResults), true);

// ---- list access --------------------------------------------------------------------------------

struct Script {
    CInstance* self;
    CInstance* other;
    SValue* result;

    // Every own-variable access goes through Game_Own, so a foreign instance reads the scratch
    // value.
    SValue* Own(eGameOwnVariable v) const { return Game_Own(self, v); }

    SValue* Call(SValue* out, eGameBuiltin b, std::initializer_list<SValue*> args) const
    {
        // Holds at most four arguments, and the callers here pass between zero and four.
        SValue* array[4] = {nullptr, nullptr, nullptr, nullptr};
        int32_t n = 0;
        for (SValue* a : args) array[n++] = a;
        // A null `out` sends the result to the script's static result value. Callers then read it
        // through `result` before the next call overwrites it.
        return Game_Call(self, other, out ? out : result, b, n, array);
    }
    // out := list[index]
    void Find(SValue* out, eGameOwnVariable list, SValue* index) const { Call(out, GB_DS_LIST_FIND_VALUE, {Own(list), index}); }
    // Set, Add and Delete discard their results into the script's static result value.
    void Set(eGameOwnVariable list, SValue* index, SValue* value) const { Call(nullptr, GB_DS_LIST_SET, {Own(list), index, value}); }
    void Add(eGameOwnVariable list, SValue* value) const { Call(nullptr, GB_DS_LIST_ADD, {Own(list), value}); }
    void Delete(eGameOwnVariable list, SValue* index) const { Call(nullptr, GB_DS_LIST_DELETE, {Own(list), index}); }
    // The cell under the mouse, clamped to the grid: column and row.
    void MouseCell(SValue* cx, SValue* cy) const
    {
        // A call's result is released before its arguments are read: the
        // quotient and the floored value are separate values.
        GameValue mouse, quotient, floored, last;
        Game_GetBuiltinVariable(self, GVR_MOUSE_X, kNoIndex, &mouse.v);
        // Worked example: mouse_x 500 gives (500 - 210) / 60 = 4.83, floor 4, clamp 0..8 gives
        // column 4. mouse_x 100 gives -1.83, floor -2, which clamps to 0.
        SValue_SetReal(&quotient.v, (Game_Number(&mouse.v) - kLeft) / kCell);
        Call(&floored.v, GB_FLOOR, {&quotient.v});
        SValue_SetReal(&last.v, Game_Number(Own(OWN_GRIDW)) - 1);
        Call(cx, GB_CLAMP, {&floored.v, N(0), &last.v});
        Game_GetBuiltinVariable(self, GVR_MOUSE_Y, kNoIndex, &mouse.v);
        // Rows start at y = 0, so no offset is subtracted here.
        SValue_SetReal(&quotient.v, Game_Number(&mouse.v) / kCell);
        Call(&floored.v, GB_FLOOR, {&quotient.v});
        SValue_SetReal(&last.v, Game_Number(Own(OWN_GRIDH)) - 1);
        Call(cy, GB_CLAMP, {&floored.v, N(0), &last.v});
    }
};

// The text form of a value, through the built-in `string`, appended.
void AppendString(const Script& s, GameText& text, SValue* value)
{
    GameValue piece;
    s.Call(&piece.v, GB_STRING, {value});
    // A result that is not a string adds nothing to the text.
    text.Append(SValue_IsString(&piece.v) ? piece.v.str : "");
}

} // namespace

SValue* Game_ScriptResult(eGameScript script)
{
    // No bounds check on `script`. The value stays valid after the script returns and holds that
    // script's last call result.
    return &s_Result[script];
}

// ---- Create -------------------------------------------------------------------------------------

void Game_Object_Create(CInstance* self, CInstance* other)
{
    // Each call that passes null overwrites this static result. Every created list, surface and
    // uniform is therefore copied into an own variable straight after its call.
    Script s{self, other, &s_Result[GS_CREATE]};
    s.Call(nullptr, GB_RANDOMIZE, {});

    s.Call(nullptr, GB_DS_LIST_CREATE, {});
    Game_Assign(s.Own(OWN_LST_AUDIOSOUND), s.result);
    // Entry k holds sound index k, and Alarm 0 looks sounds up by edge entry number.
    for (int k = 0; k < 18; k++) s.Add(OWN_LST_AUDIOSOUND, N(k));

    Game_AssignReal(s.Own(OWN_GRIDW), 9);
    Game_AssignReal(s.Own(OWN_GRIDH), 9);

    s.Call(nullptr, GB_DS_LIST_CREATE, {});
    Game_Assign(s.Own(OWN_LST_AUTOMATAD), s.result);
    s.Call(nullptr, GB_DS_LIST_CREATE, {});
    Game_Assign(s.Own(OWN_LST_AUTOMATAX), s.result);
    s.Call(nullptr, GB_DS_LIST_CREATE, {});
    Game_Assign(s.Own(OWN_LST_AUTOMATAY), s.result);

    Game_AssignReal(s.Own(OWN_DELAY), 12);
    Game_AssignReal(s.Own(OWN_BAR_DELAY), 96);
    Game_AssignReal(s.Own(OWN_REGEN_DELAY), 384);

    // Alarm 0 fires every 12 steps to move the automata; alarm 1 fires every 384 steps to add one.
    Game_SetBuiltinVariable(self, GVR_ALARM, 0, s.Own(OWN_DELAY));
    Game_SetBuiltinVariable(self, GVR_ALARM, 1, s.Own(OWN_REGEN_DELAY));

    // The first automaton: bottom-left cell, walking down.
    s.Add(OWN_LST_AUTOMATAD, N(3));
    // Column 0, row gridH - 1 = 8, direction 3.
    s.Add(OWN_LST_AUTOMATAX, N(0));
    GameValue bottom;
    SValue_SetReal(&bottom.v, Game_Number(s.Own(OWN_GRIDH)) - 1);
    s.Add(OWN_LST_AUTOMATAY, &bottom.v);

    GameValue w, h;
    Game_GetBuiltinVariable(self, GVR_VIEW_WVIEW, 0, &w.v);
    Game_GetBuiltinVariable(self, GVR_VIEW_HVIEW, 0, &h.v);
    // The surface has the size of view 0, so drawing it at the view's position in Draw covers the
    // view.
    s.Call(nullptr, GB_SURFACE_CREATE, {&w.v, &h.v});
    Game_Assign(s.Own(OWN_SRF_VISUALISATION), s.result);

    Game_AssignReal(s.Own(OWN_VISUALISATION_TIME), 0);
    Game_AssignReal(s.Own(OWN_VISUALISATION_ACCELERATION), 0);

    GameValue name;
    SValue_SetString(&name.v, kUTime);
    // The uniform `u_time` of shader 0; Draw sets it from the visualisation time.
    s.Call(nullptr, GB_SHADER_GET_UNIFORM, {N(0), &name.v});
    Game_Assign(s.Own(OWN_VISUALISATION_U), s.result);

    // 1 shows the grid and automata; Enter flips it in Step.
    Game_AssignReal(s.Own(OWN_DRAW), 1);
}

// ---- Alarm 0: the automata move -----------------------------------------------------------------

void Game_Object_Alarm0(CInstance* self, CInstance* other)
{
    Script s{self, other, &s_Result[GS_ALARM0]};
    GameValue n, i, j, d, x, y, xj, yj, entry, sound, edge;
    // The count is taken once and both passes use it; the loop adds and removes nothing.
    s.Call(&n.v, GB_DS_LIST_SIZE, {s.Own(OWN_LST_AUTOMATAD)});

    // Every turn and bounce is decided on the positions before anyone moves.
    for (SValue_SetReal(&i.v, 0); Game_LoopLess(i.v.val, &n.v); i.v.val += 1) {
        s.Find(&d.v, OWN_LST_AUTOMATAD, &i.v);
        s.Find(&x.v, OWN_LST_AUTOMATAX, &i.v);
        s.Find(&y.v, OWN_LST_AUTOMATAY, &i.v);

        bool shared = false;
        for (SValue_SetReal(&j.v, 0); Game_LoopLess(j.v.val, &n.v); j.v.val += 1) {
            s.Find(&xj.v, OWN_LST_AUTOMATAX, &j.v);
            s.Find(&yj.v, OWN_LST_AUTOMATAY, &j.v);
            // Positions are read again for every j, and the test against i keeps an automaton from
            // matching itself. The loop stops at the first other automaton found in the same cell.
            if (Game_Equal(&xj.v, &x.v) && Game_Equal(&yj.v, &y.v) && !Game_Equal(&j.v, &i.v)) {
                shared = true;
                break;
            }
        }
        // The turn comes before the edge test, so a turned automaton is checked against the edge
        // of its new direction.
        if (shared) Game_NextQuarter(&d.v, &d.v);

        // The edge the automaton walks towards: turn back and play the
        // sound of that edge's row or column.
        bool reached = false;
        double newDirection = 0;
        // Directions are 0 right, 1 up, 2 left, 3 down. Right-edge and top-edge bounces use
        // entries 9 to 17; left-edge and bottom-edge bounces use entries 0 to 8. For example, x =
        // 8, y = 3 heading right gives entry 3 + 9 = 12 and new direction 2.
        if (Game_Equal(&d.v, N(0))) {
            SValue_SetReal(&edge.v, Game_Number(s.Own(OWN_GRIDW)) - 1);
            if ((reached = Game_Equal(&x.v, &edge.v))) {
                newDirection = 2;
                Game_Sum(&entry.v, &y.v, s.Own(OWN_GRIDW));
            }
        } else if (Game_Equal(&d.v, N(1))) {
            if ((reached = Game_Equal(&y.v, N(0)))) {
                newDirection = 3;
                Game_Sum(&entry.v, &x.v, s.Own(OWN_GRIDH));
            }
        } else if (Game_Equal(&d.v, N(2))) {
            if ((reached = Game_Equal(&x.v, N(0)))) {
                newDirection = 0;
                Game_Assign(&entry.v, &y.v);
            }
        } else {
            // Any direction other than 0, 1 or 2 is handled as down.
            SValue_SetReal(&edge.v, Game_Number(s.Own(OWN_GRIDH)) - 1);
            if ((reached = Game_Equal(&y.v, &edge.v))) {
                newDirection = 1;
                Game_Assign(&entry.v, &x.v);
            }
        }
        if (reached) {
            SValue_SetReal(&d.v, newDirection);
            // Each bounce adds 1 to the acceleration, which speeds up the background in Step.
            Game_AddNumber(s.Own(OWN_VISUALISATION_ACCELERATION), 1);
            s.Find(&sound.v, OWN_LST_AUDIOSOUND, &entry.v);
            // The call returns the static result, and its truth is read before any later call
            // replaces it.
            if (Game_IsTrue(s.Call(nullptr, GB_IS_UNDEFINED, {&sound.v}))) {
                GameText text;
                AppendString(s, text, &i.v);
                text.Append(kColon);
                AppendString(s, text, &x.v);
                text.Append(kComma);
                AppendString(s, text, &y.v);
                text.Append(kAt);
                AppendString(s, text, &d.v);
                GameValue message;
                // The message owns a duplicate of the text, so the GameText buffer can be freed
                // when this block ends.
                SValue_TakeString(&message.v, VM_DupString(text.Text()));
                s.Call(nullptr, GB_SHOW_MESSAGE, {&message.v});
            }
            s.Call(nullptr, GB_AUDIO_PLAY_SOUND, {&sound.v, N(0), N(0)});
        }
        // The direction is written back on every iteration, whether or not it changed.
        s.Set(OWN_LST_AUTOMATAD, &i.v, &d.v);
    }

    // Then every automaton takes one step in its direction.
    GameValue value, one(1.0), minusOne(-1.0);
    for (SValue_SetReal(&i.v, 0); Game_LoopLess(i.v.val, &n.v); i.v.val += 1) {
        s.Find(&d.v, OWN_LST_AUTOMATAD, &i.v);
        eGameOwnVariable list = OWN_LST_AUTOMATAY;
        SValue* step = &one.v;
        // The defaults are y and +1, meaning down. Direction 0 gives x + 1, direction 1 gives y -
        // 1, and direction 2 gives x - 1.
        if (Game_Equal(&d.v, N(0))) list = OWN_LST_AUTOMATAX;
        else if (Game_Equal(&d.v, N(1))) step = &minusOne.v;
        else if (Game_Equal(&d.v, N(2))) list = OWN_LST_AUTOMATAX, step = &minusOne.v;
        s.Find(&value.v, list, &i.v);
        // `value` is both input and output here, which works because Game_Sum copies its left side
        // first.
        Game_Sum(&value.v, &value.v, step);
        s.Set(list, &i.v, &value.v);
    }

    // Re-arms alarm 0, so the automata keep moving every `delay` steps.
    Game_SetBuiltinVariable(self, GVR_ALARM, 0, s.Own(OWN_DELAY));
}

// ---- Alarm 1: a new automaton -------------------------------------------------------------------

void Game_Object_Alarm1(CInstance* self, CInstance* other)
{
    Script s{self, other, &s_Result[GS_ALARM1]};
    GameValue value, last, size;
    // A random direction from 0 to 3 and a random cell within the grid, each appended to its list.
    s.Call(&value.v, GB_IRANDOM_RANGE, {N(0), N(3)});
    s.Add(OWN_LST_AUTOMATAD, &value.v);
    SValue_SetReal(&last.v, Game_Number(s.Own(OWN_GRIDW)) - 1);
    s.Call(&value.v, GB_IRANDOM_RANGE, {N(0), &last.v});
    s.Add(OWN_LST_AUTOMATAX, &value.v);
    SValue_SetReal(&last.v, Game_Number(s.Own(OWN_GRIDH)) - 1);
    s.Call(&value.v, GB_IRANDOM_RANGE, {N(0), &last.v});
    s.Add(OWN_LST_AUTOMATAY, &value.v);

    // Above twelve, the automata first and third in the lists go.
    s.Call(&size.v, GB_DS_LIST_SIZE, {s.Own(OWN_LST_AUTOMATAD)});
    // This alarm adds one automaton each time, so 13 automata become 11.
    if (Game_Greater(Game_Number(&size.v), 12)) {
        for (int entry = 0; entry < 2; entry++) {
            // Index 0 is deleted first, which moves the old third entry down to index 1; deleting
            // index 1 then removes it. The three lists stay parallel.
            s.Delete(OWN_LST_AUTOMATAD, N(entry));
            s.Delete(OWN_LST_AUTOMATAX, N(entry));
            s.Delete(OWN_LST_AUTOMATAY, N(entry));
        }
    }

    Game_SetBuiltinVariable(self, GVR_ALARM, 1, s.Own(OWN_REGEN_DELAY));
}

// ---- Step ---------------------------------------------------------------------------------------

void Game_Object_Step(CInstance* self, CInstance* other)
{
    Script s{self, other, &s_Result[GS_STEP]};
    // This pointer stays on the slot while Game_Assign replaces the slot's content.
    SValue* acceleration = s.Own(OWN_VISUALISATION_ACCELERATION);

    GameValue bound;
    SValue* pair[2] = {K(kC.k7), acceleration};
    // Worked example: an acceleration of 9 is capped to 7, the time grows by 7.2, and the
    // acceleration decays to 6.65.
    Math_MinOfValues(&bound.v, 2, pair);
    Game_Assign(s.Own(OWN_VISUALISATION_ACCELERATION), &bound.v);

    GameValue raise, fifth(0.2);
    // The added 0.2 keeps the background moving even when the acceleration is 0.
    Game_Sum(&raise.v, s.Own(OWN_VISUALISATION_ACCELERATION), &fifth.v);
    Game_AddNumber(s.Own(OWN_VISUALISATION_TIME), Game_Number(&raise.v));

    GameValue slowed;
    SValue_SetReal(&slowed.v, Game_Number(s.Own(OWN_VISUALISATION_ACCELERATION)) * 0.95);
    pair[0] = N(0);
    pair[1] = &slowed.v;
    // The larger of 0 and the decayed value, so the acceleration never goes below 0.
    Math_MaxOfValues(&bound.v, 2, pair);
    Game_Assign(s.Own(OWN_VISUALISATION_ACCELERATION), &bound.v);

    // Escape asks for the end; the rest of the step still runs.
    if (Game_IsTrue(s.Call(nullptr, GB_KEYBOARD_CHECK_PRESSED, {K(kC.k27)}))) Game_RequestEnd();
    // Enter flips the draw flag; Game_Not gives 0 for 1 and 1 for 0.
    if (Game_IsTrue(s.Call(nullptr, GB_KEYBOARD_CHECK_PRESSED, {K(kC.k13)}))) {
        GameValue flipped;
        Game_Not(&flipped.v, s.Own(OWN_DRAW));
        Game_Assign(s.Own(OWN_DRAW), &flipped.v);
    }

    // Both buttons work on the automata counted here, before any addition.
    GameValue n, j, cx, cy, x, y, d;
    s.Call(&n.v, GB_DS_LIST_SIZE, {s.Own(OWN_LST_AUTOMATAD)});

    if (Game_IsTrue(s.Call(nullptr, GB_MOUSE_CHECK_BUTTON_PRESSED, {N(1)}))) {
        s.MouseCell(&cx.v, &cy.v);
        bool found = false;
        // Every automaton in the clicked cell turns, not only the first one, and `found` only
        // prevents an addition.
        for (SValue_SetReal(&j.v, 0); Game_LoopLess(j.v.val, &n.v); j.v.val += 1) {
            s.Find(&x.v, OWN_LST_AUTOMATAX, &j.v);
            s.Find(&y.v, OWN_LST_AUTOMATAY, &j.v);
            if (Game_Equal(&x.v, &cx.v) && Game_Equal(&y.v, &cy.v)) {
                s.Find(&d.v, OWN_LST_AUTOMATAD, &j.v);
                Game_NextQuarter(&d.v, &d.v);
                s.Set(OWN_LST_AUTOMATAD, &j.v, &d.v);
                found = true;
            }
        }
        if (!found) {
            // An automaton added by a click starts facing right.
            s.Add(OWN_LST_AUTOMATAD, N(0));
            s.Add(OWN_LST_AUTOMATAX, &cx.v);
            s.Add(OWN_LST_AUTOMATAY, &cy.v);
        }
    }

    if (Game_IsTrue(s.Call(nullptr, GB_MOUSE_CHECK_BUTTON_PRESSED, {K(kC.k2)}))) {
        s.MouseCell(&cx.v, &cy.v);
        // From the end, so that a deletion does not move the entries still
        // to be looked at.
        for (SValue_SetReal(&j.v, Game_Number(&n.v) - 1); Game_Greater(j.v.val, -1); j.v.val -= 1) {
            s.Find(&x.v, OWN_LST_AUTOMATAX, &j.v);
            s.Find(&y.v, OWN_LST_AUTOMATAY, &j.v);
            if (Game_Equal(&x.v, &cx.v) && Game_Equal(&y.v, &cy.v)) {
                // The same index is deleted from all three lists, which keeps them parallel.
                s.Delete(OWN_LST_AUTOMATAD, &j.v);
                s.Delete(OWN_LST_AUTOMATAX, &j.v);
                s.Delete(OWN_LST_AUTOMATAY, &j.v);
            }
        }
    }
}

// ---- Draw ---------------------------------------------------------------------------------------

void Game_Object_Draw(CInstance* self, CInstance* other)
{
    Script s{self, other, &s_Result[GS_DRAW]};

    // The background: the shader's picture over the surface's area at the
    // view's position.
    GameValue vx, vy;
    s.Call(nullptr, GB_SHADER_SET, {N(0)});
    s.Call(nullptr, GB_SHADER_SET_UNIFORM_F, {s.Own(OWN_VISUALISATION_U), s.Own(OWN_VISUALISATION_TIME)});
    Game_GetBuiltinVariable(self, GVR_VIEW_XVIEW, 0, &vx.v);
    Game_GetBuiltinVariable(self, GVR_VIEW_YVIEW, 0, &vy.v);
    // Drawn at the view's origin and with the view's size, the surface fills the screen behind the
    // grid.
    s.Call(nullptr, GB_DRAW_SURFACE, {s.Own(OWN_SRF_VISUALISATION), &vx.v, &vy.v});
    s.Call(nullptr, GB_SHADER_RESET, {});

    // When the flag is off, only the background is drawn.
    if (!Game_IsTrue(s.Own(OWN_DRAW))) return;

    GameValue c, r, px, py;
    // Frame 0 of sprite 0, the empty cell, is drawn once per cell. Column 8 is drawn at x = 690.
    for (SValue_SetReal(&c.v, 0); Game_LoopLess(c.v.val, s.Own(OWN_GRIDW)); c.v.val += 1) {
        for (SValue_SetReal(&r.v, 0); Game_LoopLess(r.v.val, s.Own(OWN_GRIDH)); r.v.val += 1) {
            SValue_SetReal(&px.v, kLeft + kCell * c.v.val);
            SValue_SetReal(&py.v, kCell * r.v.val);
            s.Call(nullptr, GB_DRAW_SPRITE, {N(0), N(0), &px.v, &py.v});
        }
    }

    // The automata are drawn in blend mode 1, and mode 0 is restored afterwards for whatever draws
    // next.
    F_DrawSetBlendMode(1);
    GameValue n, i, d, x, y, one(1.0);
    s.Call(&n.v, GB_DS_LIST_SIZE, {s.Own(OWN_LST_AUTOMATAD)});
    for (SValue_SetReal(&i.v, 0); Game_LoopLess(i.v.val, &n.v); i.v.val += 1) {
        s.Find(&d.v, OWN_LST_AUTOMATAD, &i.v);
        s.Find(&x.v, OWN_LST_AUTOMATAX, &i.v);
        s.Find(&y.v, OWN_LST_AUTOMATAY, &i.v);
        // Frame = direction + 1 picks arrows 1 to 4 (right, up, left, down) for directions 0 to 3;
        // direction 3 shows frame 4, the down arrow.
        Game_Sum(&d.v, &d.v, &one.v);
        SValue_SetReal(&px.v, kLeft + kCell * Game_Number(&x.v));
        SValue_SetReal(&py.v, kCell * Game_Number(&y.v));
        s.Call(nullptr, GB_DRAW_SPRITE, {N(0), &d.v, &px.v, &py.v});
    }
    F_DrawSetBlendMode(0);
}
