#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "Code_VM_fixture.h"
#include "core/vm/Code_Bytecode.h"
#include "core/vm/Code_Debug.h"
#include "core/vm/Code_VM_Stack.h"
#include "core/vm/Code_VM_Translate.h"
#include "core/Function_Math.h"
#include "core/Memory_Manager.h"
#include "core/variables/Variable_Names.h"

namespace {

struct ProgramCase {
  const char* what;
  const char* source;
  const char* expected;
};

const ProgramCase kPrograms[] = {
    {"arithmetic", "a = 2; b = 3; return a + b * 4 - 1;", "13"},
    {"precedence", "a = 2; return -a * 3 + (a < 3 < 1);", "-6"},
    {"strings", "a = \"ab\"; return a + 'cd';", "abcd"},
    {"repetition", "n = 3; return n * \"ab\";", "ababab"},
    {"if else", "a = 5; if a > 3 b = 1 else b = 2; return b;", "1"},
    {"while", "i = 0; s = 0; while (i < 10) { s += i; i += 1; } return s;", "45"},
    {"do until", "i = 0; do { i += 2; } until (i >= 7); return i;", "8"},
    {"for", "s = 0; for (i = 0; i < 5; i += 1) s += i * i; return s;", "30"},
    {"repeat", "n = 0; repeat (4) n += 3; return n;", "12"},
    {"repeat none", "n = 1; repeat (-2) n = 5; return n;", "1"},
    {"break continue", "s = 0; for (i = 0; i < 10; i += 1) { if i == 3 continue; if i == 6 break; s += i; } return s;",
     "12"},
    {"repeat continue", "n = 0; repeat (3) { n += 1; continue; n = 100; } return n;", "3"},
    {"do continue", "n = 0; do { n += 1; continue; } until (true); return n;", "1"},
    {"switch shared clause", "x = 2; switch (x) { case 1: case 2: y = 1; break; default: y = 2; } return y;", "1"},
    {"switch default", "x = 5; switch (x) { case 1: case 2: y = 1; break; default: y = 2; } return y;", "2"},
    {"switch strings", "s = 'b'; r = 0; switch (s) { case 'a': r = 1; break; case 'b': r = 2; break; } return r;", "2"},
    {"switch empty clause", "x = 1; switch (x) { case 1: } return 7;", "7"},
    {"continue in switch in loop",
     "n = 0; for (i = 0; i < 50; i += 1) { switch (i mod 3) { case 0: continue; default: n += 1; } } return n;", "33"},
    {"with self", "with (self) v = 7; return v;", "7"},
    {"with noone", "v = 1; with (noone) v = 2; return v;", "1"},
    {"array 1-D", "for (i = 0; i < 5; i += 1) a[i] = i * 2; return a[3] + a[4];", "14"},
    {"array 2-D", "b[1,2] = 5; b[0,0] = 1; return b[1,2] + b[0,0];", "6"},
    {"compound on array", "a[2] = 4; i = 2; a[i] += 3; a[i] *= 2; return a[2];", "14"},
    {"locals", "var i; i = 5; return i * 2;", "10"},
    {"local loop", "var i, s; s = 0; i = 0; while (i < 10) { s += i * 2 mod 7; i += 1; } return s;", "27"},
    {"local comparisons as values", "var i, b; i = 2; b = (i < 3) + (i >= 2) * 2 + (i == 2.5) * 4; return b;", "3"},
    {"local negative and real mod", "var c, r; c = -7; r = 7.5; return (c mod 2) * 10 + r mod 2 + c / 2;", "-12"},
    {"mod at the edges of whole 32-bit numbers",
     "var a, b, s; a = 2147483647; b = -2147483648; s = a mod -1; s += a mod b; s += (a + 1) mod 1000; "
     "b = 3000000000; s += 5 mod b; b = 2.5; s += 7 mod b; return s;",
     "2147484302"},
    {"globalvar", "globalvar gv; gv = 3; return global.gv;", "3"},
    {"global prefix", "global.g = 4; return global.g + 1;", "5"},
    {"exit", "r = 1; if r == 1 { exit; } return 5;", "0"},
    {"logic", "a = 1; b = 0; return (a && !b) + (a xor b) * 2 + (a || b) * 4 + (b and a) * 8;", "7"},
    {"bitwise", "a = 12; return (a & 10) | (a >> 2) ^ 1;", "10"},
    {"bitwise assign", "a = 12; a |= 3; a &= 14; a ^= 1; return a;", "15"},
    {"div mod", "a = 7; b = 2; c = -7; return (a div b) * 100 + (a mod b) * 10 + (c mod b);", "309"},
    {"real mod", "a = 7.5; return a mod 2;", "1.5"},
    {"return inside switch on text", "return pick('b') + pick('z');", "2"},
    {"exit inside switch on text", "s = 'x'; switch (s) { case 'x': exit; } return 1;", "0"},
    {"return inside a with inside a switch on text", "switch ('x') { case 'x': with (9) return 3; } return 1;", "3"},
    {"value returned from inside a with inside a switch, read from its instance",
     "(100003).v = 7; switch ('x') { case 'x': with (100003) switch (2) { case 2: return v * 2; } } return 1;", "14"},
    {"exit inside a with inside a switch on text", "switch ('x') { case 'x': with (9) exit; } return 1;", "0"},
    {"script returning from inside a with inside a switch", "return wsw('a') + wsw('b');", "aan"},
    {"call built-in", "return vmt_sum(1, 2, 3) + vmt_sum();", "6"},
    {"call script", "return add(2, 3) * 2;", "10"},
    {"script arguments", "return count(1, 2, 3);", "3"},
    {"script without return", "return noret(1) + 1;", "1"},
    {"recursion 200 deep", "return depth(200);", "200"},
    {"nested calls", "return add(add(1, 2), add(3, add(4, 5)));", "15"},
    {"script locals are its own", "var k; k = 9; z = scratch(); return k;", "9"},
    // The run loop's short paths: each program below reaches one of them.
    {"local array elements",
     "var a, i, s; for (i = 0; i < 4; i += 1) a[i] = i * 3; s = 0; for (i = 0; i < 4; i += 1) s += a[i]; "
     "return s + a[1];",
     "21"},
    {"local 2-D array",
     "var g, i, j, s; for (i = 0; i < 3; i += 1) for (j = 0; j < 2; j += 1) g[i, j] = i * 10 + j; s = 0; "
     "for (i = 0; i < 3; i += 1) for (j = 0; j < 2; j += 1) s += g[i, j]; return s;",
     "63"},
    {"local array of texts", "var a; a[0] = 'x'; a[1] = 'y'; return a[0] + a[1];", "xy"},
    // An element read into an update, and an operation stored into an element, where a text or a
    // text element makes them take the plain path.
    {"texts through element updates and stores",
     "var a, j, k, s; j = 0; k = 1; a[0] = 'x'; s = 'y'; s += a[j]; a[k] = s + s; s += a[k]; a[k] = k + k; "
     "return (s + a[0] == 'yxyxyxx') * 10 + a[k];",
     "12"},
    {"local read beyond its array", "var a; a[2] = 1; return a[1] + a[2];", "1"},
    {"instance variables through an id and with",
     "var t; t = 100001; t.hp = 2; t.mp = 0; repeat (3) { t.mp += t.hp; with (t) hp += 1; } return t.mp * 10 + hp;",
     "95"},
    {"instance variables updated from another instance's",
     "var t, u; t = 100001; u = 100002; t.a = 5; u.b = 2; t.a -= u.b; t.a *= t.a; t.s = 'x'; u.c = 'y'; t.s += u.c; "
     "return t.a * 10 + (t.s == 'xy');",
     "91"},
    {"instance variable holding a text", "var t; t = 100001; t.name = 'ab'; t.name += 'c'; return name;", "abc"},
    {"built-in variable written and read", "fake_x = 3; fake_x += 2; return fake_x * 2;", "10"},
    {"built-in variable updated from built-ins", "fake_x = 2; fake_x += fake_fps; fake_x *= fake_x; return fake_x;",
     "1024"},
    {"with over three instances", "hits = 0; with (9) other.hits += 1; with (9) seen += 2; return hits + (100003).seen;",
     "5"},
    // The pre-decoded form's super-instructions (see PreDecodedFormReachesEverySuperInstruction) and
    // the cases where one gives way to its first instruction alone.
    {"instance variable compared and stepped", "hp = 0; while (hp < 3) hp += 1; return hp;", "3"},
    {"argument compared and stepped", "return countdown(4);", "10"},
    {"two reads in a row", "var a, b; a = 2; b = 5; return add(a, b) + add(argument_count, b);", "12"},
    {"two variables compared", "var a, b; a = 2; b = 3; if (a < b) return a; return b;", "2"},
    {"operation of a read with a stacked value", "var a, b; a = 2; b = 3; return 10 - a * b;", "4"},
    {"real left operand with a constant", "var a; a = 2.5; return (a + 0.5) * 3 mod 5;", "4"},
    {"locals stepped by reals", "var s, i; s = 0; for (i = 0; i < 2; i += 0.5) s += i; return s;", "3"},
    {"texts where reals are expected", "var s; s = 'ab'; s += 'c'; if (s == 'abc') s = s + 'd'; return s;", "abcd"},
    {"text appended to a local many times, copies taken before keep theirs",
     "var s, t, a; s = 'ab'; t = s; a[0] = s; repeat (40) s += 'cd'; s += ''; t += 'e'; "
     "if (s == 'ab' + 40 * 'cd') return t + a[0]; return 'wrong';",
     "abeab"},
    // Texts appended to: what is added (a constant, a number as text, another variable, the text
    // itself, a script's result), the variable (local, instance, global) and copies of the text
    // taken before, during and after the appends, which must not change.
    {"texts appended to a local, copies taken before, during and after keep theirs",
     "var s, t, u, a, i; s = 'a'; t = s; for (i = 0; i < 6; i += 1) { s += vmt_text(t); if (i == 2) u = s; a[i] = s; } "
     "s = s + t; t = s; t += 'z'; s += '!'; return s + '|' + t + '|' + u + '|' + a[0] + a[5];",
     "aa!a!a!a!a!a!a!|aa!a!a!a!a!a!az|aa!a!a!|aa!aa!a!a!a!a!a!"},
    {"texts appended from variables, from themselves and from script results",
     "var s, t, i; s = 'x'; t = 'y'; for (i = 0; i < 2; i += 1) { s += t; s = s + cat(t, vmt_text(t)); t += s; } "
     "s += s; return s + '|' + t;",
     "xyyy!yxyyy!yxyyy!yxyyy!!xyyy!yxyyy!yxyyy!yxyyy!!|yxyyy!xyyy!yxyyy!yxyyy!yxyyy!!"},
    {"text passed to a script that appends to its own copy", "var s; s = 'p'; return grow_text(s) + '|' + s;",
     "pqpq|p"},
    {"texts appended to instance and global variables, copies keep theirs",
     "txt = 'i'; global.gtxt = 'g'; k = txt; var j; for (j = 0; j < 3; j += 1) { txt += k; global.gtxt += txt; "
     "global.gtxt = global.gtxt + 'g'; } k += '-'; globalvar gd; gd = 'd'; gd += k; "
     "return txt + '|' + global.gtxt + '|' + k + '|' + gd;",
     "iiii|giigiiigiiiig|i-|di-"},
    {"an instance's text appended with a script that changes it in between",
     "clob = 'a'; clob = clob + clobber(); return clob;", "ab"},
    {"texts appended to, then replaced by shorter ones and appended to again",
     "var s; s = 'abc'; repeat (3) s += 'def'; s = 'q'; s += 'r'; txt2 = 'abc'; repeat (3) txt2 += 'def'; txt2 = 'q'; "
     "txt2 += 'r'; return s + txt2;",
     "qrqr"},
    {"a text appended to hundreds of times", "var s; s = ''; repeat (700) s += 'cd'; return (s == 700 * 'cd') * 7;",
     "7"},
    // Texts appended to array elements of every kind; the array shared before, during and after
    // the appends (by another variable, a script's argument, a built-in that keeps it) keeps what
    // it held when it was shared.
    {"texts appended to a local array's element, copies of the array taken before, during and after keep theirs",
     "var a, b, c, d, i; a[0] = 'a'; b = a; for (i = 0; i < 3; i += 1) { a[0] += 'x'; if (i == 1) c = a; } d = a; "
     "a[0] = a[0] + vmt_text(d[0]); return a[0] + '|' + b[0] + '|' + c[0] + '|' + d[0];",
     "axxxaxxx!|a|axx|axxx"},
    {"a local array's element appended with the array passed to a script and kept by a built-in",
     "var a, k; a[0] = 'a'; a[0] += elem_grow(a); a[0] += vmt_keep(a); k = vmt_kept(); vmt_keep(0); "
     "return a[0] + '|' + k[0];",
     "aaqk|aaq"},
    {"texts appended to elements of 2-D, global and another instance's arrays, through with and an id",
     "var t, g, h, i; t = 100002; b[1, 2] = 'b'; global.ga[0] = 'g'; t.c[0] = 'c'; g = global.ga; "
     "for (i = 0; i < 3; i += 1) { b[1, 2] += 'x'; global.ga[0] = global.ga[0] + 'y'; with (t) c[0] += 'z'; "
     "t.c[0] += vmt_text('w'); if (i == 1) h = t.c; (100002).c[0] += '.'; } "
     "return b[1, 2] + '|' + global.ga[0] + '|' + g[0] + '|' + t.c[0] + '|' + h[0];",
     "bxxx|gyyy|g|czw!.zw!.zw!.|czw!.zw!"},
    {"elements added to that hold no text or are no array's, and texts added to another element",
     "var a, s, i, j; a[2] = 1; a[2] += a[2]; s = 'q'; s[0] += 'r'; i = 0; j = 1; a[i] = 'p'; a[j] = 'q'; "
     "a[i] = a[j] + 'x'; a[j] += cat(a[i], 'y'); if (a[2] != 2) return 'wrong'; return s[0] + a[0] + a[1];",
     "qrqxqqxy"},
    {"locals updated by locals: reals, then texts",
     "var s, t, u, i, k; s = 1; u = 7; k = 'a'; for (i = 1; i < 5; i += 1) { s += i; s *= i; t = i - 1; s -= t; "
     "s = s mod u; s /= i; k += k; } return (k == 16 * 'a') * 1000 + s * 64;",
     "1096"},
    // Sums of locals in loops: a body of that one statement, past the pump's count, adding the
    // counter or another local; a body of two; a local added to itself; the counter added to.
    {"locals summed in loops of one statement and of two",
     "var s, t, u, k, i; s = 0; t = 0; u = 1; k = 3; for (i = 0; i < 5000; i += 1) s += i; "
     "for (i = 0; i < 10; i += 1) t += k; for (i = 0; i < 10; i += 1) { k += 1; u += k; } "
     "for (i = 0; i < 3; i += 1) u += u; for (i = 1; i < 100; i += 1) i += i; "
     "return (s == 12497500) + t * 10 + u * 1000 + i * 10000000;",
     "1270688301"},
    {"unset variable in an operation", "return unset_q + 1;", "1"},
    {"script returning an operation", "return add(add(1, 2) * 2, 1);", "7"},
    {"local array elements replaced, shared and lengthened",
     "var a, b, i, j; i = 1; j = 3; a[i] = 'x'; a[i] = 5; b = a; b[i] = 7; a[j] = 2; a[i] = 6; "
     "return a[i] * 100 + b[i] * 10 + a[j] + a[0];",
     "672"},
    {"built-in calls in a loop",
     "var i, s; s = 0; for (i = 0; i < 4; i += 1) { vmt_sum(); s += vmt_sum(i, 1) + vmt_log('x', i); } return s;", "16"},
    {"built-ins given two locals, one of them a text",
     "var a, i, s; a = 'q'; s = 0; for (i = 0; i < 3; i += 1) s += vmt_log(a, i) + vmt_sum(i, s); return s;", "8"},
    {"built-in running a script in a loop", "var i, s; s = 0; for (i = 0; i < 3; i += 1) s += vmt_run(i, 1); return s;",
     "6"},
    {"built-in taking and giving texts", "var i, s; s = ''; for (i = 0; i < 3; i += 1) s = vmt_text(s + 'a'); return s;",
     "a!a!a!"},
    {"built-in with a short form: locals, constants, a statement, a declined call, a text",
     "var a, i, s; s = 0; for (i = -1; i < 3; i += 1) { vmt_pick(i, 1); s += vmt_pick(i, 2) * 100; a = vmt_pick(2, i); "
     "s += a + vmt_pick('t', i); } return s;",
     "7848"},

    // What the argument variables answer: slots not passed, the caller's slots after a call, slots
    // a callee wrote beyond its count, texts, all sixteen, an index outside the slots.
    {"arguments not passed read 0", "return a3(5) * 10000 + a3(1, 2, 3) + a3();", "15003123"},
    {"slots not passed read 0 in tests, operations and pushes, not the caller's items above them",
     "var a; a = 7; return a * 100 + unp(1) + unp(4, 5, 3) * 1000;", "5698"},
    {"caller's arguments after a call with more", "return keep(4, 5);", "2450"},
    {"callee writing slots it was not passed", "return after_grow(2, 3);", "705"},
    {"text arguments", "return texts_kept('m', 'n', 'o');", "monz"},
    {"sixteen arguments", "return last(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);", "48"},
    {"argument index outside the slots", "return idx(4);", "44"},
    {"a call among the arguments", "return a3(1, a3(2), 3);", "15103"},
    // Argument reads fused into operations, with reals and then texts in the same records.
    {"argument reads in operations", "return madd(1, 2, 3) * 100 + mcat(1, 2, 3) + madd(2, madd(1, 1, 1), 2);", "712"},
    {"three argument reads returned: reals, texts, slots not passed, a slot written past the count",
     "return madd(2, 3, 4) * 1000 + mtail(1, 2) * 100 + (mtail('a', 'b', 'c') == 'abc') * 10 + w3(1, 2) - mdiv(7, 6, 3);",
     "14314"},
    {"three reads of two argument slots, a text passed in the third", "return mrep(2, 'unread', 3);", "8"},
    {"three argument reads returned by the outermost code", "return argument0 + argument1 * argument2;", "0"},
    {"an argument returned: a real, a text, a slot not passed, from inside a with, by the outermost code",
     "return arg1(1, 5) * 1000 + (arg1(1, 'u') == 'u') * 100 + arg1(2) * 10 + warg(3) + argument0;", "5103"},
    {"two argument reads with reals and texts", "return (add('p', 'q') == 'pq') * add(3, 4);", "7"},
    {"text arguments in the same reads", "var r; r = mcat(1, 2, 3); return (mcat('a', 'b', 'c') + mcat('', 'd', '') == 'abcd') * r;",
     "6"},
    // Arguments read where the call left them: after the stack grew under them, written in place
    // and past the count before further calls, at every level of a recursion, and left by an exit.
    {"arguments read after the stack grew under them", "return deep8(200, 1, 1, 1, 1, 1, 1, 2);", "20500"},
    {"argument written in place then passed on", "return bump(2, 3);", "64"},
    {"callee writing past its count, then calling and reading its own", "return wcall(4);", "1551"},
    {"arguments written past the count at every level", "return sp9(150);", "11325"},
    {"a write past the count leaves the caller's items be", "var a; a = 3; return a * 100 + w2(1);", "308"},
    {"exit from a script given texts", "return quit(1, 'x') + quit(2, 'y');", "1"},
    // A run makes its first call at each depth the general way and later ones at that depth from
    // the pre-decoded records, into the frame the first left: what the caller finds after such a
    // call must be its own, not what the first call at that depth left there.
    {"argument count after calls made again at the same depth", "return keep(4, 5) * 10 + keep(6);", "26100"},
    {"a callee's locals kept while it calls again at the same depth", "return lk(5) * 100 + lk(7);", "709"},
    {"self after a call returning from inside a with, made again at the same depth",
     "with (100002) x = wret(1); v = 5; return wret(2) * 10 + v;", "35"},
    {"self after an argument returned from inside a with", "with (100002) x = warg(1); v = 5; return warg(2) * 10 + v;",
     "25"},

    {"script results stored into locals",
     "var r, t, u; r = 0; t = 'x'; u = 1; repeat (2) r = add(r, 2); t = add(1, 2); u = cat('a', 'b'); return (r * 10 + t) * (u == 'ab');",
     "43"},
    {"locals updated in place, stepped and divided",
     "var n, k; n = 64; k = 0; while (n > 1) { n /= 2; k += 1; } return k * 100 + n;", "601"},
    {"texts in two locals added and compared",
     "var a, b, c; a = 'x'; b = 'y'; c = a + b; if (a < b) return c + b; return 'no';", "xyy"},
    // A loop's step making its test: each comparison at its bound, up and down, from a real start,
    // loops never entered and a loop left before its bound.
    {"loops stepped up to each comparison's bound",
     "var i, n; n = 0; for (i = 0; i < 5; i += 1) n += 1; for (i = 0; i <= 5; i += 1) n += 10; "
     "for (i = 0; i != 6; i += 2) n += 100; for (i = 0; i == 0; i += 1) n += 1000; return n * 10 + i;",
     "13651"},
    {"loops stepped down to each comparison's bound",
     "var i, n; n = 0; for (i = 5; i > 0; i -= 1) n += 1; for (i = 5; i >= 0; i -= 2) n += 10; "
     "for (i = 4; i != -4; i -= 2) n += 100; for (i = 0.5; i < 3; i += 1) n += 1000; return n * 100 + i;",
     "343503.5"},
    {"loops not entered and left before their bound",
     "var i, n; n = 0; for (i = 5; i < 3; i += 1) n += 1; for (i = 3; i > 3; i -= 1) n += 10; "
     "for (i = 0; i < 100; i += 1) { if (i == 7) break; n += 100; } return n * 100 + i;",
     "70007"},
    // A local updated by a built-in's short form: constants, locals and a local with a constant as
    // its arguments; a declined call and an argument holding a text go the general way.
    {"locals updated by a short form's result",
     "var s, i, k; s = 1; k = 'q'; for (i = -1; i < 3; i += 1) { s += vmt_pick(i, i * 2); s *= vmt_pick(2, 0.5); "
     "s -= vmt_pick(1, i - 1); s += vmt_pick(k, i); } return s;",
     "-83097"},
    {"locals updated by short forms of one and of three arguments",
     "var s, i; s = 0; for (i = -1; i < 3; i += 1) { s += vmt_pick3(i, i * 2, 3); s -= vmt_pick1(i); } return s;",
     "1236"},
    // Short calls of every argument count, with locals only and with a constant among them, as
    // statements and as updates; a negative first argument is declined and goes the general way.
    {"short calls of each argument count, their results dropped or added",
     "var s, i, j, t; t = vmt_picked(); s = 0; for (i = -1; i < 3; i += 1) { j = i * 3; "
     "vmt_pick1(i); vmt_pick1(2); vmt_pick(i, j); vmt_pick(2, i); vmt_pick3(i, j, i); vmt_pick3(i, 2, j); vmt_pick4(i, j, i, j); "
     "vmt_pick4(i, i * 2, 3, j); s += vmt_pick1(j); s -= vmt_pick1(3); s += vmt_pick3(j, i, j); "
     "s -= vmt_pick3(1, i, j); s += vmt_pick4(i, j, j, i); s -= vmt_pick4(i, 1, 2, j); } "
     "return s * 100000 + (vmt_picked() - t);",
     "-419574624"},
    {"a local updated by a short form's result before it is set", "var s, i; i = 1; s += vmt_pick(i, 2); return s;",
     "21"},
    {"loops whose counter, bound or step change inside the body",
     "var i, n, k, c; c = 0; n = 10; k = 1; for (i = 0; i < n; i += k) { n -= 1; k += 1; c += 1; } "
     "for (i = 0; i < 20; i += 1) { if (i == 3) i += 10; c += 100; } for (i = 10; i > -5; i -= 2.5) c += 10000; "
     "return c * 1000 + i;",
     "61002995"},
    {"arrays growing inside loops",
     "var a, b, c, d, i, s; s = 0; for (i = 0; i < 40; i += 1) { a[i * 3] = i; b[i, i] = i + 1; c[i] = i; d[i, i] = i + i; } "
     "for (i = 0; i < 40; i += 1) { s += c[i]; s -= d[i, i]; } return (a[117] * 100 + a[3] + b[39, 39]) * 10000 + s;",
     "39409220"},
    {"elements set from sums of locals, some of them the index's",
     "var a, b, c, i, j, s; hp = 5; for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) { a[i, j] = i + j; "
     "b[j, i] = i * j; c[i, j] = i + hp; } s = 0; for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) "
     "s += a[i, j] * 100 + b[j, i] * 10 + c[i, j]; return s;",
     "3252"},
    {"a local and an element stored into another local",
     "var a, s, t, i, j; s = 5; j = 2; for (i = 0; i < 3; i += 1) a[i] = i * 2; t = s - a[j]; return t * 10 + s;", "15"},
    {"reals read as integers and bools",
     "var r; r = 2; if r { return (r | 4) + 10 * ((r | 0) < (r | 1)) + 100 * ((r | 0) * 3 - (r | 1)); } return 0;",
     "316"},
};

// A branch on a comparison takes the same way as the comparison's value would send it, at the
// epsilon's edges and for values that compare with nothing.
TEST(FastRealTest, AgreesWithTheComparisonsValue) {
  const double e = g_MathEpsilon;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double pairs[][2] = {{1, 2},   {2, 1},    {3, 3},      {0, e},     {0, -e},  {0, 2 * e}, {0, e / 2},
                             {-0.0, 0}, {nan, 1}, {1, nan},    {inf, inf}, {-inf, 1}, {1e300, -1e300}};
  for (uint8_t op : {OP_SLT, OP_SLE, OP_SEQ, OP_SNE, OP_SGE, OP_SGT, OP_ADD}) {
    for (const auto& p : pairs) {
      double value = 0;
      vm::FastRealCompute(op, p[0], p[1], &value);
      EXPECT_EQ(vm::FastRealTest(op, p[0], p[1]), value != 0) << int{op} << ": " << p[0] << ", " << p[1];
    }
  }
}

// i = start; while !(i op bound) i += step; return i; with the test's branch a bt, which the
// compiler never makes. The step's record is the word at kBtLoopStep.
constexpr int32_t kBtLoopStep = 11;
void WriteBtLoop(VMWriteBuffer* loop, uint8_t op, double start, int bound, int step) {
  const uint32_t local = kVarNoIndex | kVarTargetInImmediate | static_cast<uint32_t>(Code_Variable_Resolve("bl"));
  const uint32_t read = VM_MakeWord(OP_PUSH, VT_VARIABLE, kTargetLocal);
  const uint32_t store = VM_MakeWord(OP_POP, VT_VARIABLE | (VT_VARIABLE << 4), kTargetLocal);
  uint64_t bits;
  memcpy(&bits, &start, sizeof bits);
  loop->Word(VM_MakeWord(OP_PUSH, VT_DOUBLE, 0));
  loop->TwoWords(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
  for (uint32_t word : {VM_MakeWord(OP_CONV, VT_DOUBLE | (VT_VARIABLE << 4), 0), store, local,  // i = start
                        read, local, VM_MakeWord(OP_PUSH, VT_ERROR, bound),                    // 6: the test
                        VM_MakeWord(op, VT_INT | (VT_VARIABLE << 4), 0),
                        VM_MakeWord(OP_BT, 0, 0) | 8u,                                         // to 18
                        read, local, VM_MakeWord(OP_PUSH, VT_ERROR, step),                     // 11: the step
                        VM_MakeWord(OP_ADD, VT_INT | (VT_VARIABLE << 4), 0), store, local,
                        VM_MakeWord(OP_B, 0, 0) | (static_cast<uint32_t>(-11) & 0xFFFFFFu),   // to 6
                        read, local, VM_MakeWord(OP_RET, VT_VARIABLE, 0)})
    loop->Word(word);
  loop->Finish();
}

class ProgramTable : public CodeTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    ScriptChunk chunk;
    chunk.Add("add", "return argument0 + argument1;");
    chunk.Add("count", "return argument_count;");
    chunk.Add("noret", "x = argument0;");
    chunk.Add("depth", "if argument0 <= 0 return 0; return depth(argument0 - 1) + 1;");
    chunk.Add("scratch", "var k; k = 1; return k;");
    chunk.Add("pick", "switch (argument0) { case 'a': return 1; case 'b': return 2; default: return 0; }");
    chunk.Add("countdown", "var s, k; s = 0; for (k = argument0; k > 0; k -= 1) s += k; return s;");
    chunk.Add("a3", "return argument_count * 1000 + argument0 * 100 + argument1 * 10 + argument2;");
    chunk.Add("keep", "x = a3(7, 8, 9); return argument0 * 100 + argument1 * 10 + argument2 + argument_count * 1000;");
    chunk.Add("grow", "argument5 = 6; argument[1] = 'w'; return argument5 + argument_count;");
    chunk.Add("after_grow", "return grow(1) * 100 + argument5 * 10 + argument1 + argument_count;");
    chunk.Add("cat", "return argument0 + argument[1];");
    chunk.Add("texts_kept", "x = cat('p', 'q'); return argument0 + argument[2] + cat(argument1, 'z');");
    chunk.Add("last", "return argument15 + argument[15] + argument_count;");
    chunk.Add("idx", "return argument[20] * 10 + argument[16];");
    chunk.Add("unp", "if argument1 < 1 return argument1 - 2 + argument2 * 10; return argument1;");
    chunk.Add("madd", "return argument0 + argument1 * argument2;");
    chunk.Add("mcat", "return argument0 + argument1 + argument2;");
    chunk.Add("mtail", "return argument0 + (argument1 + argument2);");
    chunk.Add("w3", "argument2 = 4; return argument0 + argument1 * argument2;");
    chunk.Add("mdiv", "return argument0 - argument1 / argument2;");
    chunk.Add("mrep", "return argument0 + argument2 * argument0;");
    chunk.Add("grow_text", "var u; u = argument0; u += 'q'; argument0 += 'q'; return u + argument0;");
    chunk.Add("clobber", "clob = 'zz'; return 'b';");
    chunk.Add("elem_grow", "var u; u = argument0; u[0] += 'q'; return u[0];");
    chunk.Add("movek", "k = 1; return 'm';");
    chunk.Add("wsw", "switch (argument0) { case 'a': with (9) return argument0 + 'a'; } return 'n';");
    chunk.Add("deep8",
              "if argument0 <= 0 return 0; return deep8(argument0 - 1, argument1, argument2, argument3, argument4, "
              "argument5, argument6, argument7) + argument0 + argument7;");
    chunk.Add("bump", "argument1 += 1; return add(argument0, argument1) * 10 + argument1;");
    chunk.Add("wcall",
              "argument3 = argument0 + 1; argument0 = 10; x = add(argument0, argument3); "
              "return x * 100 + argument3 * 10 + argument_count;");
    chunk.Add("sp9", "argument9 = argument0; if argument0 <= 0 return 0; return sp9(argument0 - 1) + argument9;");
    chunk.Add("quit", "if argument1 == 'x' exit; return argument0 - 1;");
    chunk.Add("w2", "argument1 = 7; return argument0 + argument1;");
    chunk.Add("lk", "var k; k = argument0; x = add(1, 1); return k + x;");
    chunk.Add("wret", "with (9) return argument0 + 1; return 0;");
    chunk.Add("arg1", "return argument1;");
    chunk.Add("warg", "with (9) return argument0; return 0;");
    ASSERT_TRUE(chunk.Load());
    FakeBuiltins_Register();
    for (int32_t id : {100002, 100003, 100004}) world.Add(id, 9);
    Code_SetVirtualMachineOn(GetParam());
    ASSERT_TRUE(Script_Prepare());
  }

  struct MachineCase {
    const char* source;
    const char* expected;
  };
  // Runs each program pre-decoded, then stepped through the general path: both give its answer.
  void ExpectPreDecodedAndStepped(std::initializer_list<MachineCase> cases) {
    for (bool stepped : {false, true}) {
      VM_Init();
      VM_SetBreakHandler([](VMExecState*) { VM_RequestSingleStep(); });
      for (const MachineCase& c : cases) {
        if (stepped) VM_RequestSingleStep();
        EXPECT_EQ(Run(c.source, true), c.expected) << c.source << (stepped ? " (stepped)" : "");
      }
      VM_SetBreakHandler(nullptr);
      VM_Init();
    }
  }
};

TEST_P(ProgramTable, BothExecutorsAgree) {
  const bool vm = GetParam();
  for (const ProgramCase& c : kPrograms) EXPECT_EQ(Run(c.source, vm), c.expected) << c.what << (vm ? " (vm)" : " (tree)");
}

// Stepping sends every instruction through the general path, bypassing the run loop's shortcuts:
// the answers must not change.
TEST_P(ProgramTable, SteppingGivesTheSameAnswers) {
  if (!GetParam()) GTEST_SKIP() << "stepping is the machine's";
  VM_Init();
  VM_SetBreakHandler([](VMExecState*) { VM_RequestSingleStep(); });
  for (const ProgramCase& c : kPrograms) {
    VM_RequestSingleStep();
    EXPECT_EQ(Run(c.source, true), c.expected) << c.what;
  }
  VM_SetBreakHandler(nullptr);
  VM_Init();
}

// A debugger that takes over while an appended value is made: the general loop finishes the append.
TEST_P(ProgramTable, AppendFinishedByTheGeneralLoop) {
  if (!GetParam()) GTEST_SKIP() << "stepping is the machine's";
  VM_Init();
  VM_SetBreakHandler([](VMExecState*) { VM_RequestSingleStep(); });
  EXPECT_EQ(Run("var s, i; s = 'a'; for (i = 0; i < 2; i += 1) s += vmt_step() + vmt_text(s); return s;", true),
            "asa!sasa!!");
  VM_SetBreakHandler(nullptr);
  VM_Init();
}

// Texts appended to elements of arrays shared as whole values (which the code tree reads as their
// element 0, so these are the machine's alone), and to an element whose index a script changes
// between the read and the store.
TEST_P(ProgramTable, ElementAppendsKeepSharedArraysApart) {
  if (!GetParam()) GTEST_SKIP() << "whole arrays as values are the machine's";
  ExpectPreDecodedAndStepped({
      {"var a, b, c, i; a[3] = 'a'; b = a; for (i = 0; i < 3; i += 1) { a[3] += 'x'; if (i == 1) c = a; } "
       "return a[3] + '|' + b[3] + '|' + c[3];",
       "axxx|a|axx"},
      {"var t, g, h; t = 100002; global.gb[1, 2] = 'g'; g = global.gb; global.gb[1, 2] += 'y'; t.d[4] = 't'; "
       "t.d[4] += vmt_keep(t.d); h = vmt_kept(); vmt_keep(0); with (t) d[4] += 'w'; "
       "return global.gb[1, 2] + '|' + g[1, 2] + '|' + t.d[4] + '|' + h[4];",
       "gy|g|tkw|t"},
      {"var a, h; a[1, 1] = 'a'; a[1, 1] += vmt_keep(a); h = vmt_kept(); vmt_keep(0); return a[1, 1] + h[1, 1];",
       "aka"},
      {"var a; k = 0; a[0] = 'p'; a[1] = 'q'; a[k] += movek(); return a[0] + a[1];", "ppm"},
  });
}

// A script's return of three argument reads whose operation fails, and the same reads without
// self (whose getter refuses them): what the instructions one by one report.
TEST_P(ProgramTable, ArgumentReadsReturnedReportAsTheInstructions) {
  if (!GetParam()) GTEST_SKIP() << "the records are the machine's";
  VM_ClearLastError();
  EXPECT_EQ(RunExpectingError("return mdiv(1, 2, 0);"), "run: DoDiv :: Divide by zero");
  CCode* code = Compile("return madd(1, 2, 3);", true);
  ScriptValue result = ScriptValue_Real(0);
  Code_Error_SetDebuggerEvaluating(true);
  VM_ClearLastError();
  VM_Run("noself", nullptr, nullptr, code->m_bytecode, &result, nullptr, nullptr);
  Code_Error_SetDebuggerEvaluating(false);
  EXPECT_EQ(std::string(VM_LastErrorText()).rfind("Push :: Execution Error - Variable Get -6.argument0", 0), 0u)
      << VM_LastErrorText();
  EXPECT_EQ(ValueText(result), "0");
  ScriptValue_Free(&result);
}

// Bytecode from elsewhere may call a script with more values than there are argument slots.
TEST_P(ProgramTable, ScriptCallWithTooManyArgumentsStops) {
  if (!GetParam()) GTEST_SKIP() << "bytecode is the machine's";
  Code_Error_SetDebuggerEvaluating(true);
  VMWriteBuffer code(512);
  for (int i = 0; i < 17 * 3; ++i) code.Word(VM_MakeWord(OP_PUSH, VT_ERROR, 1));  // 17 values' worth
  code.Word(VM_MakeWord(OP_CALL, VT_INT, 17));
  code.Word(static_cast<uint32_t>(kFunctionIdScriptBase + Script_IndexOf("add")));
  code.Finish();
  VM_ClearLastError();
  VM_Run("bad", nullptr, nullptr, &code, nullptr, nullptr, nullptr);
  EXPECT_STREQ(VM_LastErrorText(), "Wrong number of arguments to function or script.");
  Code_Error_SetDebuggerEvaluating(false);
}

// The table reaches every super-instruction of the pre-decoded form.
TEST_P(ProgramTable, PreDecodedFormReachesEverySuperInstruction) {
  if (!GetParam()) GTEST_SKIP() << "bytecode is the machine's";
  // Each handler slot is told apart by its address in marks.
  std::vector<char> marks(FK_COUNT * kVMFastOpVariants);
  std::vector<const void*> handlers(marks.size());
  for (size_t k = 0; k < marks.size(); ++k) handlers[k] = &marks[k];
  std::set<int> kinds;
  std::set<ptrdiff_t> slots;
  auto collect = [&](VMBuffer* code) {
    VMTranslation* form = VM_TranslationOf(code, handlers.data());
    for (const VMFastInsn& in : form->insns) {
      kinds.insert(in.kind);
      slots.insert(static_cast<const char*>(in.handler) - marks.data());
    }
    VM_DropTranslation(code);  // never run with these handlers
  };
  for (const ProgramCase& c : kPrograms) collect(Compile(c.source, true)->m_bytecode);
  VMWriteBuffer btLoop(256);
  WriteBtLoop(&btLoop, OP_SGE, 0, 3, 1);
  collect(&btLoop);
  for (int32_t i = 0; i < Script_Count(); ++i)
    if (CScript* script = Script_At(i); script != nullptr && script->m_code->m_bytecode != nullptr)
      collect(script->m_code->m_bytecode);
  for (int kind = FK_SRC_OPC_BRANCH; kind < FK_COUNT; ++kind) EXPECT_EQ(kinds.count(kind), 1u) << "kind " << kind;
  // A short call's handler for each argument count, with locals only and with a constant.
  for (int kind : {FK_SHORT_CALL_UPDATE, FK_SHORT_CALL_STATEMENT})
    for (int variant = 0; variant < 2 * kVMShortArgumentsMax; ++variant)
      EXPECT_EQ(slots.count(kind * kVMFastOpVariants + variant), 1u) << "kind " << kind << " variant " << variant;
}

// A script whose code cannot name a local shares the empty local list instead of taking one.
TEST_P(ProgramTable, CodeNamingNoLocalIsToldApart) {
  if (!GetParam()) GTEST_SKIP() << "bytecode is the machine's";
  const struct {
    const char* source;
    bool mayUseLocals;
  } cases[] = {
      {"return argument0 + argument1 * 2;", false},
      {"x = 3; with (self) y = x; return global.g;", false},
      {"var k; k = 1; return k;", true},
      {"var a; a[2] = 1; return 0;", true},
      {"t = -7; t.q = 3; return 0;", true},  // the target comes from the stack
  };
  std::vector<const void*> handlers(FK_COUNT * kVMFastOpVariants, nullptr);
  for (const auto& c : cases) {
    VMBuffer* code = Compile(c.source, true)->m_bytecode;
    EXPECT_EQ(VM_TranslationOf(code, handlers.data())->mayUseLocals, c.mayUseLocals) << c.source;
    VM_DropTranslation(code);
  }
  VMWriteBuffer operand(64);  // a branch into an operand: what runs from there is not known
  operand.Word(VM_MakeWord(OP_B, 0, 0) | 2);
  operand.Word(VM_MakeWord(OP_PUSH, VT_INT, 0));
  operand.Word(VM_MakeWord(OP_PUSH, VT_ERROR, 7));
  operand.Finish();
  EXPECT_TRUE(VM_TranslationOf(&operand, handlers.data())->mayUseLocals);
  VM_DropTranslation(&operand);
}

// Bytecode made by hand: branches into the middle of a super-instruction and into an operand,
// where the general loop decodes the bytes from there, and an item read with a wider type.
TEST_P(ProgramTable, BranchesIntoSuperInstructionsAndOperands) {
  if (!GetParam()) GTEST_SKIP() << "bytecode is the machine's";
  const uint32_t local = kVarNoIndex | kVarTargetInImmediate | static_cast<uint32_t>(Code_Variable_Resolve("bl"));
  VMWriteBuffer inner(256);
  inner.Word(VM_MakeWord(OP_PUSH, VT_ERROR, 5));
  inner.Word(VM_MakeWord(OP_CONV, VT_INT | (VT_VARIABLE << 4), 0));
  inner.Word(VM_MakeWord(OP_B, 0, 0) | 5);  // to the pop below, inside read, constant, add, pop
  inner.Word(VM_MakeWord(OP_PUSH, VT_VARIABLE, kTargetLocal));
  inner.Word(local);
  inner.Word(VM_MakeWord(OP_PUSH, VT_ERROR, 1));
  inner.Word(VM_MakeWord(OP_ADD, VT_INT | (VT_VARIABLE << 4), 0));
  inner.Word(VM_MakeWord(OP_POP, VT_VARIABLE | (VT_VARIABLE << 4), kTargetLocal));
  inner.Word(local);
  inner.Word(VM_MakeWord(OP_PUSH, VT_VARIABLE, kTargetLocal));
  inner.Word(local);
  inner.Word(VM_MakeWord(OP_RET, VT_VARIABLE, 0));
  inner.Finish();
  VMWriteBuffer operand(256);
  operand.Word(VM_MakeWord(OP_B, 0, 0) | 2);  // to the operand of the push.i
  operand.Word(VM_MakeWord(OP_PUSH, VT_INT, 0));
  operand.Word(VM_MakeWord(OP_PUSH, VT_ERROR, 7));  // read as push.e 7 from the branch
  operand.Word(VM_MakeWord(OP_CONV, VT_INT | (VT_VARIABLE << 4), 0));
  operand.Word(VM_MakeWord(OP_RET, VT_VARIABLE, 0));
  operand.Finish();
  // A 32-bit integer read back as a 64-bit one: the same on both paths.
  VMWriteBuffer widened(64);
  widened.Word(VM_MakeWord(OP_PUSH, VT_ERROR, -1));
  widened.Word(VM_MakeWord(OP_CONV, VT_LONG | (VT_VARIABLE << 4), 0));
  widened.Word(VM_MakeWord(OP_RET, VT_VARIABLE, 0));
  widened.Finish();
  for (VMWriteBuffer* code : {&inner, &operand, &widened}) {
    for (bool stepped : {true, false}) {
      VM_Init();
      VM_SetBreakHandler([](VMExecState*) { VM_RequestSingleStep(); });
      if (stepped) VM_RequestSingleStep();
      ScriptValue result = ScriptValue_Real(-1);
      VM_Run("hand", self->Handle(), self->Handle(), code, &result, nullptr, nullptr);
      EXPECT_EQ(ValueText(result), code == &inner ? "5" : code == &operand ? "7" : "-1")
          << (stepped ? "stepped" : "pre-decoded");
      ScriptValue_Free(&result);
      VM_SetBreakHandler(nullptr);
      VM_Init();
    }
  }
}

// A loop's step that makes the loop's test compares under the epsilon as the test does (the
// code-tree interpreter compares exactly, so these are the machine's alone), and follows a bt as
// well as the bf the compiler makes: pre-decoded and stepped runs agree.
TEST_P(ProgramTable, LoopStepTestsAtTheEpsilonsEdges) {
  if (!GetParam()) GTEST_SKIP() << "the epsilon is the machine's";
  ExpectPreDecodedAndStepped({
      {"var i, n; n = 0; for (i = -0.000005; i < 3; i += 1) n += 1; for (i = -0.00002; i < 3; i += 1) n += 10; "
       "return n;", "43"},
      {"var i, n; n = 0; for (i = 0.000005; i <= 3; i += 1) n += 1; for (i = 0.00002; i <= 3; i += 1) n += 10; "
       "return n;", "34"},
      {"var i, n; n = 0; for (i = 3.000005; i > 0; i -= 1) n += 1; for (i = 3.00002; i > 0; i -= 1) n += 10; "
       "return n;", "43"},
      {"var i, n; n = 0; for (i = 2.999995; i >= 0; i -= 1) n += 1; for (i = 2.99998; i >= 0; i -= 1) n += 10; "
       "return n;", "34"},
      {"var i, n; n = 0; for (i = 0.000005; i != 3; i += 1) n += 1; for (i = 0.000005; i == 0; i += 1) n += 10; "
       "for (i = 0.00002; i == 0; i += 1) n += 100; return n;", "13"},
  });

  // Loops whose test branches on a bt, each comparison up and down, at the epsilon's edges.
  const struct {
    uint8_t op;
    double start;
    int bound, step;
    const char* expected;
  } btCases[] = {
      {OP_SGE, 0, 3, 1, "3"},          {OP_SGE, -0.000005, 3, 1, "2.999995"}, {OP_SGT, 0.5, 3, 1, "3.5"},
      {OP_SGT, 0.000005, 3, 1, "4.000005"}, {OP_SLT, 0, -2, -1, "-3"}, {OP_SLT, 0.000005, -3, -1, "-3.999995"},
      {OP_SLE, 2.5, 0, -1, "-0.5"},    {OP_SEQ, 0, 4, 2, "4"},              {OP_SNE, 0, 0, 3, "3"},
  };
  for (const auto& c : btCases) {
    VMWriteBuffer loop(256);
    WriteBtLoop(&loop, c.op, c.start, c.bound, c.step);
    std::vector<const void*> handlers(FK_COUNT * kVMFastOpVariants, nullptr);
    VMTranslation* form = VM_TranslationOf(&loop, handlers.data());
    EXPECT_EQ(form->insns[static_cast<size_t>(form->RecordAt(kBtLoopStep * 4))].kind, FK_LOCAL_STEP_TEST_BT);
    VM_DropTranslation(&loop);
    for (bool stepped : {false, true}) {
      VM_Init();
      VM_SetBreakHandler([](VMExecState*) { VM_RequestSingleStep(); });
      if (stepped) VM_RequestSingleStep();
      ScriptValue result = ScriptValue_Real(-1);
      VM_Run("hand", self->Handle(), self->Handle(), &loop, &result, nullptr, nullptr);
      EXPECT_EQ(ValueText(result), c.expected) << int{c.op} << " from " << c.start << (stepped ? " stepped" : "");
      ScriptValue_Free(&result);
      VM_SetBreakHandler(nullptr);
      VM_Init();
    }
  }
}

// Element indices from locals as the machine takes them (the code-tree interpreter checks its own
// way): reals truncated, and 2-D columns outside a row's stride, which land in the row the whole
// index names; pre-decoded and stepped runs agree.
TEST_P(ProgramTable, ElementIndicesFromLocals) {
  if (!GetParam()) GTEST_SKIP() << "these indices are the machine's";
  ExpectPreDecodedAndStepped({
      {"var a, b, i, j, k, s; for (i = 0; i < 3; i += 1) a[i] = i + 1; i = 1.9; j = -0.5; k = 2.2; b[i, k] = 7; "
       "s = 0; s += a[i]; return s * 100 + a[j] * 10 + b[1, 2];", "217"},
      {"var b, i, k, s; i = 4; k = 0; b[i, k] = 9; i = 1; k = 32005; b[i, k] = 3; k = 32000; b[i, k] = 4; i = 3; "
       "k = -31990; b[i, k] = 5; k = -31995; s = b[i, k]; i = 2; k = 0; s = s * 10 + b[i, k]; k = 10; "
       "return s * 10 + b[i, k];", "345"},
  });
}

INSTANTIATE_TEST_SUITE_P(Executors, ProgramTable, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "VirtualMachine" : "CodeTree"; });

// Where the two executors differ by design.
TEST_F(CodeTest, ExecutorsDifferByDesign) {
  // Number comparisons use the epsilon on the machine and are exact on the tree.
  EXPECT_EQ(Run("a = 1; b = 1.000001; return a == b;", true), "1");
  EXPECT_EQ(Run("a = 1; b = 1.000001; return a == b;", false), "0");
  // Literals convert digit by digit, so 0.3 is 3 x 0.1 and equals 0.1 + 0.2 even exactly.
  EXPECT_EQ(Run("a = 0.1; b = 0.2; return a + b == 0.3;", true), "1");
  EXPECT_EQ(Run("a = 0.1; b = 0.2; return a + b == 0.3;", false), "1");
  // A real repeat count is truncated by the machine and rounded halves-to-even by the tree.
  EXPECT_EQ(Run("c = 3.5; n = 0; repeat (c) n += 1; return n;", true), "3");
  EXPECT_EQ(Run("c = 3.5; n = 0; repeat (c) n += 1; return n;", false), "4");
}

TEST_F(CodeTest, UnsetVariablesFollowTheGameOption) {
  EXPECT_EQ(Run("return unset_a + 1;", true), "1");
  EXPECT_EQ(Run("return unset_a + 1;", false), "1");
  Variable_SetUnsetIsError(true);
  EXPECT_EQ(RunExpectingError("return unset_b + 1;").rfind("run: Push :: Execution Error - Variable Get -6.unset_b", 0),
            0u);
  std::string tree = Run("unset_c += 1;", false);
  EXPECT_NE(tree.find("Unknown variable unset_c"), std::string::npos) << tree;
  Variable_SetUnsetIsError(false);
}

TEST_F(CodeTest, EpsilonFollowsTheMathSetting) {
  const char* source = "a = 1; b = 1.00002; return a == b;";
  EXPECT_EQ(Run(source, true), "0");
  double saved = g_MathEpsilon;
  g_MathEpsilon = 0.001;
  EXPECT_EQ(Run(source, true), "1");
  g_MathEpsilon = saved;
}

TEST_F(CodeTest, WithOrderOnTheMachine) {
  // Three or more instances run last first; two run in list order.
  world.instances.clear();
  world.active.clear();
  FakeInstance& a = world.Add(100001, 3);
  world.Add(100002, 3);
  world.Add(100003, 3);
  world.Add(100004, 4);
  world.Add(100005, 4);
  self = &a;
  const char* order = "global.s = 0; with (OBJ) global.s = global.s * 10 + idx; return global.s;";
  for (FakeInstance& i : world.instances) {
    ScriptValue v = ScriptValue_Real(i.id - 100000);
    i.variables.SetValue(Code_Variable_Resolve("idx"), -1, &v);
  }
  std::string three = std::string(order).replace(std::string(order).find("OBJ"), 3, "3");
  std::string two = std::string(order).replace(std::string(order).find("OBJ"), 3, "4");
  EXPECT_EQ(Run(three.c_str(), true), "321");
  EXPECT_EQ(Run(three.c_str(), false), "123");
  EXPECT_EQ(Run(two.c_str(), true), "45");
  EXPECT_EQ(Run("with (7) global.s = 1; return 2;", true), "2");
}

TEST_F(CodeTest, BreakOutOfWithRestoresSelf) {
  for (int i = 0; i < 4; ++i) world.Add(100010 + i, 5);
  world.Add(100020, 6);
  const char* source =
      "n = 0; with (5) { other.n += 1; if other.n == 2 break; } with (6) { other.m = 1; continue; } return n * 10 + m;";
  EXPECT_EQ(Run(source, true), "21");
  EXPECT_EQ(Run(source, false), "21");
}

TEST_F(CodeTest, NooneReadsZeroAndStoresNothing) {
  EXPECT_EQ(Run("noone.q = 5; return noone.q + 1;", true), "1");
}

TEST_F(CodeTest, RuntimeErrorsOfTheMachine) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"a = 'ab'; b = a * 3;", "DoMul :: Execution Error"},
      {"a = 5; b = 0; c = a / b;", "DoDiv :: Divide by zero"},
      {"a = 5.0; b = 0.00000000001; c = a / b;", "DoDiv :: Divide by zero"},
      {"a = 5; b = 0; c = a div b;", "DoRem :: Divide by zero"},
      {"a = 5; b = 0; c = a mod b;", "DoMod :: Divide by zero"},
      {"var n; n = 1; n += 'x';", "DoAdd :: Execution Error"},
      {"var s, n; s = 'a'; n = 2; s += n;", "DoAdd :: Execution Error"},
      {"t = 'a'; s += t;", "DoAdd :: Execution Error"},
      {"var s; s = 'ab'; s -= 1;", "DoSub :: Execution Engine - Cannot operate on string type"},
      {"var n; n = 4; n /= 0;", "DoDiv :: Divide by zero"},
      {"var i; for (i = 0; i < 3; i += 1) if (i == 1) i = 'ab';", "DoAdd :: Execution Error"},
      {"a = 'x'; b = a - 1;", "DoSub :: Execution Engine - Cannot operate on string type"},
      {"a = 'x'; b = 1; c = a < b;", "DoSet :: Invalid comparison type"},
      {"a = 'x'; b = -a;", "DoNeg :: Execution Engine - Cannot operate on string type"},
      {"a[0] = 1; b = a + 1;", "illegal array use"},
      {"fake_fps = 3;", "Pop :: Execution Error - Variable set failed fake_fps - read only variable?"},
      {"fake_x = 1; fake_fps += fake_x;", "Pop :: Execution Error - Variable set failed fake_fps - read only variable?"},
      {"a[2] = 1; b = a[5];", "Push :: Execution Error - Variable Index [0,5] out of range [1,3] - -6.a"},
      {"with (global) x = 1;", "Cannot use global in with statement"},
      {"var s; s = 'a'; s += vmt_pick(1, 2);", "DoAdd :: Execution Error"},
      // A read that ran before an instance was destroyed does not answer for it afterwards.
      {"var t, s, i; t = 100001; t.hp = 5; s = 0; i = 0; while (i < 2) { s += t.hp; s += vmt_mark(t, 1); i += 1; }",
       "Push :: Execution Error - Variable Get 100001.hp"},
  };
  FakeBuiltins_Register();
  for (const auto& c : cases) {
    VM_ClearLastError();
    std::string answer = RunExpectingError(c.source);
    EXPECT_EQ(answer.rfind(std::string("run: ") + c.error, 0), 0u) << c.source << " -> " << answer;
  }
}

// Texts given to built-ins and the texts they answer are freed once each, wherever the call goes.
TEST_F(CodeTest, BuiltInCallsFreeTheTextsTheyAreGivenAndGive) {
  CCode* code = Compile(
      "var i, s; s = 0; for (i = 0; i < 5; i += 1) { vmt_text('a' + 'b'); vmt_log('c' + 'd', 1); "
      "s += vmt_sum(vmt_text(vmt_text('e')) == 'e!!'); } return s;",
      true);
  ASSERT_NE(code, nullptr);
  auto run = [&] {
    ScriptValue result = ScriptValue_Real(0);
    EXPECT_TRUE(Code_Exec_Run(self->Handle(), self->Handle(), code, &result));
    EXPECT_EQ(ValueText(result), "5");
    ScriptValue_Free(&result);
  };
  run();  // the first run makes the pre-decoded form
  const int64_t blocks = MemoryManager::BlocksInUse();
  run();
  EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

// Leaving from inside a with inside a switch on a text leaves the with first and frees the text.
TEST_F(CodeTest, LeavingAWithInsideASwitchFreesTheSwitchedText) {
  for (int32_t id : {100002, 100003, 100004}) world.Add(id, 9);
  for (const char* source : {"switch (vmt_text('s')) { case 's!': with (9) return 3; } return 1;",
                             "switch (vmt_text('s')) { case 's!': with (self) exit; } return 1;"}) {
    CCode* code = Compile(source, true);
    ASSERT_NE(code, nullptr) << lastError;
    auto run = [&] {
      ScriptValue result = ScriptValue_Real(0);
      EXPECT_TRUE(Code_Exec_Run(self->Handle(), self->Handle(), code, &result));
      ScriptValue_Free(&result);
    };
    run();  // the first run makes the pre-decoded form
    const int64_t blocks = MemoryManager::BlocksInUse();
    run();
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks) << source;
  }
}

// A built-in's short form makes the calls whose arguments are all plain reals and that it does not
// decline; every other call, and every call on the stepped general path, goes to the routine.
TEST_F(CodeTest, BuiltInShortFormTakesPlainRealCallsOnly) {
  const char* program =
      "var i, s, t; s = 0; t = 'x'; for (i = -2; i < 3; i += 1) { vmt_pick(i, 1); s += vmt_pick(i, 'x'); "
      "vmt_pick(i, t); } return s;";
  g_CodeTestPickShort = g_CodeTestPickRoutine = 0;
  EXPECT_EQ(Run(program, true), "-5000");
  EXPECT_EQ(g_CodeTestPickShort, 3);  // the statements with i >= 0 and a real
  EXPECT_EQ(g_CodeTestPickRoutine, 12);  // the two declined statements and every call given a text

  VM_Init();
  VM_SetBreakHandler([](VMExecState*) { VM_RequestSingleStep(); });
  g_CodeTestPickShort = g_CodeTestPickRoutine = 0;
  VM_RequestSingleStep();
  EXPECT_EQ(Run(program, true), "-5000");
  VM_SetBreakHandler(nullptr);
  VM_Init();
  EXPECT_EQ(g_CodeTestPickShort, 0);
  EXPECT_EQ(g_CodeTestPickRoutine, 15);
}

// An error raised inside a built-in called in a loop stops the run at that call.
TEST_F(CodeTest, ErrorInABuiltInStopsTheLoopAtTheCall) {
  g_CodeTestLog.clear();
  std::string answer =
      RunExpectingError("var i; for (i = 0; i < 5; i += 1) { vmt_log('a', 0); vmt_fail(i == 2); vmt_log('b', 0); } return 1;");
  EXPECT_EQ(answer, "0");  // the return after the loop never ran
  EXPECT_EQ(g_CodeTestLog, "ababa");
  EXPECT_TRUE(Code_Error_Aborted());
}

TEST_F(CodeTest, ValueStackOverflowStopsTheRun) {
  ScriptChunk chunk;
  chunk.Add("forever", "return forever(argument0 + 1);");
  ASSERT_TRUE(chunk.Load());
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(Run("return forever(0);", true), "run: Stack overflow...");
  // The machine is usable afterwards.
  VM_ClearLastError();
  EXPECT_EQ(Run("return 4;", true), "4");
}

}  // namespace

namespace {

// A small assembler for instruction-level cases.
class Assembler {
 public:
  Assembler() : m_code(new VMWriteBuffer(16)) {}
  Assembler& PushD(double d) {
    m_code->Word(VM_MakeWord(OP_PUSH, VT_DOUBLE, 0));
    m_code->Real(d);
    return *this;
  }
  Assembler& PushI(int32_t i) {
    m_code->Word(VM_MakeWord(OP_PUSH, VT_INT, 0));
    m_code->Word(static_cast<uint32_t>(i));
    return *this;
  }
  Assembler& PushS(const char* text) {
    m_code->Word(VM_MakeWord(OP_PUSH, VT_STRING, 0));
    m_code->Word(static_cast<uint32_t>(m_code->AddString(text)));
    return *this;
  }
  Assembler& Op(uint8_t opcode, int low, int high) {
    m_code->Word(VM_MakeWord(opcode, static_cast<uint8_t>(low | (high << 4)), 0));
    return *this;
  }
  // Converts the top item to a value and returns it.
  std::unique_ptr<VMBuffer> Return(int type) {
    if (type != VT_VARIABLE) Op(OP_CONV, type, VT_VARIABLE);
    Op(OP_RET, VT_VARIABLE, 0);
    m_code->Finish();
    return std::unique_ptr<VMBuffer>(m_code.release());
  }

 private:
  std::unique_ptr<VMWriteBuffer> m_code;
};

std::string RunBytecode(std::unique_ptr<VMBuffer> code) {
  ScriptValue result = ScriptValue_Real(0);
  VM_Run("asm", nullptr, nullptr, code.get(), &result, nullptr, nullptr);
  std::string text = ValueText(result);
  ScriptValue_Free(&result);
  return text;
}

TEST(CodeVMOperations, InstructionTable) {
  const struct {
    const char* what;
    std::unique_ptr<VMBuffer> code;
    const char* expected;
  } cases[] = {
      {"conv text to real", Assembler().PushS("12.5abc").Op(OP_CONV, VT_STRING, VT_DOUBLE).Return(VT_DOUBLE), "12.5"},
      {"conv real to int", Assembler().PushD(2.5).Op(OP_CONV, VT_DOUBLE, VT_INT).Return(VT_INT), "2"},
      {"conv 2.5 to bool", Assembler().PushD(2.5).Op(OP_CONV, VT_DOUBLE, VT_BOOL).Return(VT_BOOL), "1"},
      {"conv 0.5 to bool", Assembler().PushD(0.5).Op(OP_CONV, VT_DOUBLE, VT_BOOL).Return(VT_BOOL), "0"},
      {"conv int to text", Assembler().PushI(-42).Op(OP_CONV, VT_INT, VT_STRING).Return(VT_STRING), "-42"},
      {"rem", Assembler().PushI(7).PushI(2).Op(OP_REM, VT_INT, VT_INT).Return(VT_INT), "3"},
      {"rem negative", Assembler().PushI(-7).PushI(2).Op(OP_REM, VT_INT, VT_INT).Return(VT_INT), "-3"},
      {"mod negative", Assembler().PushI(-7).PushI(2).Op(OP_MOD, VT_INT, VT_INT).Return(VT_INT), "-1"},
      {"mod real", Assembler().PushD(7.5).PushI(2).Op(OP_MOD, VT_INT, VT_DOUBLE).Return(VT_DOUBLE), "1.5"},
      {"shl real left", Assembler().PushD(1).PushI(40).Op(OP_SHL, VT_INT, VT_DOUBLE).Return(VT_DOUBLE),
       "1099511627776"},
      {"shl int left", Assembler().PushI(1).PushI(40).Op(OP_SHL, VT_INT, VT_INT).Return(VT_INT), "256"},
      {"shl beyond 64", Assembler().PushD(1).PushI(70).Op(OP_SHL, VT_INT, VT_DOUBLE).Return(VT_DOUBLE), "0"},
      {"shr beyond 64", Assembler().PushD(-8).PushI(64).Op(OP_SHR, VT_INT, VT_DOUBLE).Return(VT_DOUBLE), "-1"},
      {"int add wraps", Assembler().PushI(2147483647).PushI(1).Op(OP_ADD, VT_INT, VT_INT).Return(VT_INT),
       "-2147483648"},
      {"int div edge", Assembler().PushI(-2147483647 - 1).PushI(-1).Op(OP_DIV, VT_INT, VT_INT).Return(VT_INT),
       "-2147483648"},
      {"texts ordered", Assembler().PushS("abc").PushS("abd").Op(OP_SLE, VT_STRING, VT_STRING).Return(VT_BOOL), "1"},
      {"repeat", Assembler().PushI(3).PushS("ab").Op(OP_MUL, VT_STRING, VT_INT).Return(VT_STRING), "ababab"},
      {"repeat none", Assembler().PushI(0).PushS("ab").Op(OP_MUL, VT_STRING, VT_INT).Return(VT_STRING), ""},
      {"epsilon", Assembler().PushD(0.1).PushD(0.2).Op(OP_ADD, VT_DOUBLE, VT_DOUBLE).PushD(0.3)
                      .Op(OP_SEQ, VT_DOUBLE, VT_DOUBLE).Return(VT_BOOL), "1"},
      {"not real", Assembler().PushD(5.7).Op(OP_NOT, VT_DOUBLE, 0).Return(VT_DOUBLE), "-6"},
      {"neg int", Assembler().PushI(4).Op(OP_NEG, VT_INT, 0).Return(VT_INT), "-4"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunBytecode(std::move(const_cast<std::unique_ptr<VMBuffer>&>(c.code))),
                                        c.expected) << c.what;
}

TEST(CodeVMOperations, NullTextEqualsEmptyText) {
  // A string item without text, as a bad string index leaves it.
  VMWriteBuffer* code = new VMWriteBuffer(16);
  code->Word(VM_MakeWord(OP_PUSH, VT_STRING, 0));
  code->Word(99);
  code->Word(VM_MakeWord(OP_PUSH, VT_STRING, 0));
  code->Word(static_cast<uint32_t>(code->AddString("")));
  code->Word(VM_MakeWord(OP_SEQ, VT_STRING | (VT_STRING << 4), 0));
  code->Word(VM_MakeWord(OP_CONV, VT_BOOL | (VT_VARIABLE << 4), 0));
  code->Word(VM_MakeWord(OP_RET, VT_VARIABLE, 0));
  code->Finish();
  EXPECT_EQ(RunBytecode(std::unique_ptr<VMBuffer>(code)), "1");
}

TEST(CodeVMOperations, MalformedBytecodeStopsSafely) {
  Code_Error_SetDebuggerEvaluating(true);
  // A pop with nothing on the stack, a branch far outside the code, an operand cut off.
  const uint32_t underflow[] = {VM_MakeWord(OP_POPZ, VT_VARIABLE, 0), VM_MakeWord(OP_ADD, 0, 0)};
  const uint32_t farBranch[] = {0xB7100000u, VM_MakeWord(OP_PUSH, VT_ERROR, 1)};
  const uint32_t cutOperand[] = {VM_MakeWord(OP_PUSH, VT_DOUBLE, 0), 0};
  for (const auto* words : {underflow, farBranch, cutOperand}) {
    VMWriteBuffer code(16);
    code.Words(words, 2);
    code.Finish();
    ScriptValue result = ScriptValue_Real(0);
    VM_Run("bad", nullptr, nullptr, &code, &result, nullptr, nullptr);
    ScriptValue_Free(&result);
  }
  EXPECT_STREQ(VM_LastErrorText(), "Stack underflow");
  Code_Error_SetDebuggerEvaluating(false);
}

}  // namespace
