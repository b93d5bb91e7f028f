/*
 * Connects the ds_* names of game code to the stacks, queues, lists, maps, priority queues and
 * grids. A routine turns its first argument into an id, looks the structure up in the global table
 * of its kind, calls one method and stores the answer through one of the Set helpers, which differ
 * in who owns the value. Three map routines also have short forms on plain doubles that decline
 * whatever they cannot answer. The table near the end ties names, routines and argument counts
 * together for registration, and the DS_Queue functions at the bottom run the same routines for
 * C++ callers.
 */
#include "library/Function_Data_Structures.h"

#include <bit>
#include <cmath>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/values/Number_Convert.h"
#include "library/DS_Grid.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_PriorityQueue.h"
#include "library/DS_Queue.h"
#include "library/DS_Stack.h"
#include "library/DS_Values.h"

// One text for all kinds of structure, used by Find, FindPair and the list and map destroy
// routines.
const char* const kDSBadIndexMessage = "Data structure with index does not exist.";

namespace {

// Gives each routine the signature of BuiltinRoutine. Apart from ds_map_create and ds_grid_sort
// the routines read args by position without testing argc, so the count in kBuiltins must cover
// the highest argument a routine reads.
#define DS_ROUTINE(name)                                                                           \
  void name([[maybe_unused]] ScriptValue& result, CRunInstance*, CRunInstance*, [[maybe_unused]] int argc, \
            [[maybe_unused]] ScriptValue* args)

// Ids are whole numbers: those need no rounding call.
int32_t Int(const ScriptValue* args, int i) {
  // The range test comes first because casting a double outside int32_t is undefined. 5.0 returns
  // 5 directly; 2.5 casts to 2, differs and goes to the rounding call, as do NaN and values out of
  // range.
  double real = args[i].real;
  if (real > -2147483648.0 && real < 2147483648.0) {
    auto whole = static_cast<int32_t>(real);
    if (static_cast<double>(whole) == real) return whole;
  }
  return Convert::RoundToInt32(real);
}
// Drops the fraction where Int rounds: 2.7 gives 2. Only ds_list_find_index, ds_map_create and
// ds_grid_sort use it, so for a fractional id they can pick another structure than their
// neighbours do.
int32_t Trunc(const ScriptValue* args, int i) { return Convert::TruncToInt32(args[i].real); }

template <typename T>
T* Find(DSIndexTable<T>& table, int32_t id) {
  // A null return has already been reported, so callers test the pointer and add no message of
  // their own.
  T* item = table.Get(id);
  if (!item) Code_Error_Report(kDSBadIndexMessage, false);
  return item;
}

// The copy and grid-region built-ins test the destination, then the source, and report once.
template <typename T>
bool FindPair(DSIndexTable<T>& table, int32_t dest, int32_t source, T** outDest, T** outSource) {
  *outDest = table.Get(dest);
  *outSource = *outDest ? table.Get(source) : nullptr;
  // A source is looked up only when the destination exists, so this one test stands for both. Both
  // out pointers are written in either case.
  if (*outSource) return true;
  Code_Error_Report(kDSBadIndexMessage, false);
  return false;
}

// Only the number is written; the kind is whatever DS_ReleaseValue leaves behind. The release must
// come first, or a text held by result would be lost.
void SetReal(ScriptValue& result, double value) {
  DS_ReleaseValue(&result);
  result.real = value;
}

// A copy for game code; the real 0 when the structure had nothing to give.
void SetCopy(ScriptValue& result, const ScriptValue* value) {
  // The structure keeps its own value; game code gets one it can free on its own. Null is how the
  // find and peek methods say that there is nothing, so it is not an error here.
  if (value)
    DS_CopyOut(&result, value);
  else
    SetReal(result, 0);
}

// A value handed over by its structure.
void SetTaken(ScriptValue& result, ScriptValue* taken) {
  // Moves the value without copying: after this, result owns it and the caller must not release
  // taken. The mask clears the bits of kind that lie outside the value kind, so they do not travel
  // to game code.
  DS_ReleaseValue(&result);
  result = *taken;
  result.kind &= kValueKindMask;
}

// Takes over the block that WriteToString returns, so callers pass it on without freeing it.
void SetText(ScriptValue& result, char* text) {
  DS_ReleaseValue(&result);
  result = ScriptValue_StringTake(text);
}

// The text argument of a read built-in, or null when it holds no text.
const char* ReadText(const ScriptValue* arg) { return arg->Kind() == VALUE_STRING ? arg->text : nullptr; }

// ---- precision ----

DS_ROUTINE(F_DsSetPrecision) { g_DSPrecision = std::fabs(args[0].real); }

// ---- stacks ----

DS_ROUTINE(F_DsStackCreate) { SetReal(result, g_DSStacks.Add(new CDS_Stack())); }
// Find reports an id with no stack, so destroying the same stack twice gives a report the second
// time. Lists and maps stay silent in that case.
DS_ROUTINE(F_DsStackDestroy) {
  int32_t id = Int(args, 0);
  if (Find(g_DSStacks, id)) g_DSStacks.Destroy(id);
}
DS_ROUTINE(F_DsStackClear) {
  if (CDS_Stack* s = Find(g_DSStacks, Int(args, 0))) s->Clear();
}
// Argument 0 is the stack written to and argument 1 the one read.
DS_ROUTINE(F_DsStackCopy) {
  CDS_Stack *d, *s;
  if (FindPair(g_DSStacks, Int(args, 0), Int(args, 1), &d, &s)) d->Assign(s);
}
DS_ROUTINE(F_DsStackSize) {
  // With no such stack, result is not touched and keeps what the caller put there. Most read
  // routines here behave this way.
  if (CDS_Stack* s = Find(g_DSStacks, Int(args, 0))) SetReal(result, s->Size());
}
DS_ROUTINE(F_DsStackEmpty) {
  if (CDS_Stack* s = Find(g_DSStacks, Int(args, 0))) SetReal(result, s->Empty() ? 1 : 0);
}
DS_ROUTINE(F_DsStackPush) {
  if (CDS_Stack* s = Find(g_DSStacks, Int(args, 0))) s->Push(&args[1]);
}
DS_ROUTINE(F_DsStackPop) {
  CDS_Stack* s = Find(g_DSStacks, Int(args, 0));
  ScriptValue v;
  // v is filled only when Pop answers true, so the order of the tests matters. An empty stack
  // leaves result as it came in and reports nothing.
  if (s && s->Pop(&v)) SetTaken(result, &v);
}
DS_ROUTINE(F_DsStackTop) {
  // Peeks without removing, so the value is copied and not taken; an empty stack reads as 0.
  if (CDS_Stack* s = Find(g_DSStacks, Int(args, 0))) SetCopy(result, s->Top());
}
DS_ROUTINE(F_DsStackWrite) {
  if (CDS_Stack* s = Find(g_DSStacks, Int(args, 0))) SetText(result, s->WriteToString());
}
DS_ROUTINE(F_DsStackRead) {
  CDS_Stack* s = Find(g_DSStacks, Int(args, 0));
  // An argument that is not a text is ignored without a report, and the stack keeps its contents.
  if (s && ReadText(&args[1])) s->ReadFromString(ReadText(&args[1]));
}

// ---- queues ----

DS_ROUTINE(F_DsQueueCreate) { SetReal(result, g_DSQueues.Add(new CDS_Queue())); }
// Same rule as for stacks: a second destroy of one id is reported.
DS_ROUTINE(F_DsQueueDestroy) {
  int32_t id = Int(args, 0);
  if (Find(g_DSQueues, id)) g_DSQueues.Destroy(id);
}
DS_ROUTINE(F_DsQueueClear) {
  if (CDS_Queue* q = Find(g_DSQueues, Int(args, 0))) q->Clear();
}
DS_ROUTINE(F_DsQueueCopy) {
  CDS_Queue *d, *s;
  if (FindPair(g_DSQueues, Int(args, 0), Int(args, 1), &d, &s)) d->Assign(s);
}
DS_ROUTINE(F_DsQueueSize) {
  if (CDS_Queue* q = Find(g_DSQueues, Int(args, 0))) SetReal(result, q->Size());
}
DS_ROUTINE(F_DsQueueEmpty) {
  if (CDS_Queue* q = Find(g_DSQueues, Int(args, 0))) SetReal(result, q->Empty() ? 1 : 0);
}
DS_ROUTINE(F_DsQueueEnqueue) {
  if (CDS_Queue* q = Find(g_DSQueues, Int(args, 0))) q->Enqueue(&args[1]);
}
DS_ROUTINE(F_DsQueueDequeue) {
  CDS_Queue* q = Find(g_DSQueues, Int(args, 0));
  ScriptValue v;
  // The value leaves the queue, so it is handed over and not copied. DS_QueueDequeue relies on
  // result staying untouched when the queue is empty.
  if (q && q->Dequeue(&v)) SetTaken(result, &v);
}
DS_ROUTINE(F_DsQueueHead) {
  // Head and tail leave the queue as it is and give 0 when it is empty.
  if (CDS_Queue* q = Find(g_DSQueues, Int(args, 0))) SetCopy(result, q->Head());
}
DS_ROUTINE(F_DsQueueTail) {
  if (CDS_Queue* q = Find(g_DSQueues, Int(args, 0))) SetCopy(result, q->Tail());
}
DS_ROUTINE(F_DsQueueWrite) {
  if (CDS_Queue* q = Find(g_DSQueues, Int(args, 0))) SetText(result, q->WriteToString());
}
DS_ROUTINE(F_DsQueueRead) {
  CDS_Queue* q = Find(g_DSQueues, Int(args, 0));
  if (q && ReadText(&args[1])) q->ReadFromString(ReadText(&args[1]));
}

// ---- lists ----

DS_ROUTINE(F_DsListCreate) { SetReal(result, g_DSLists.Add(new CDS_List())); }
DS_ROUTINE(F_DsListDestroy) {
  int32_t id = Int(args, 0);
  // InRange tests only the number, not whether a list is still there. An id that was once handed
  // out is therefore accepted again after its list is gone, and only an id outside the table is
  // reported.
  if (g_DSLists.InRange(id)) {
    g_DSLists.Destroy(id);  // silent when already destroyed
    return;
  }
  Code_Error_Report(kDSBadIndexMessage, false);
}
DS_ROUTINE(F_DsListClear) {
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) l->Clear();
}
DS_ROUTINE(F_DsListCopy) {
  CDS_List *d, *s;
  if (FindPair(g_DSLists, Int(args, 0), Int(args, 1), &d, &s)) d->Assign(s);
}
DS_ROUTINE(F_DsListSize) {
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) SetReal(result, l->Size());
}
DS_ROUTINE(F_DsListEmpty) {
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) SetReal(result, l->Empty() ? 1 : 0);
}
DS_ROUTINE(F_DsListAdd) {
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) l->Add(&args[1]);
}
DS_ROUTINE(F_DsListInsert) {
  // The position is rounded like an id, and the value is passed by address as it stands in args.
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) l->Insert(Int(args, 1), &args[2]);
}
DS_ROUTINE(F_DsListReplace) {
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) l->Replace(Int(args, 1), &args[2]);
}
DS_ROUTINE(F_DsListDelete) {
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) l->Delete(Int(args, 1));
}
DS_ROUTINE(F_DsListFindIndex) {
  // The answer is the position Find gives; the id goes through Trunc here and not through Int.
  if (CDS_List* l = Find(g_DSLists, Trunc(args, 0))) SetReal(result, l->Find(&args[1]));
}
DS_ROUTINE(F_DsListFindValue) {
  // A position for which GetValue has nothing gives 0, which game code cannot tell from a stored
  // 0.
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) SetCopy(result, l->GetValue(Int(args, 1)));
}
DS_ROUTINE(F_DsListSort) {
  // The direction is a real read as a truth value: 0.5 and above is true, 0.4 is false.
  // ds_grid_sort differs at exactly 0.5.
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) l->Sort(args[1].real >= 0.5);
}
DS_ROUTINE(F_DsListShuffle) {
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) l->Shuffle();
}
DS_ROUTINE(F_DsListWrite) {
  if (CDS_List* l = Find(g_DSLists, Int(args, 0))) SetText(result, l->WriteToString());
}
DS_ROUTINE(F_DsListRead) {
  CDS_List* l = Find(g_DSLists, Int(args, 0));
  if (l && ReadText(&args[1])) l->ReadFromString(ReadText(&args[1]));
}

// ---- maps ----

}  // namespace

// Stands outside the unnamed namespace, so other source files can link to it. The table registers
// it with no arguments; called with exactly one, it truncates that number and hands it to the
// map's constructor.
DS_ROUTINE(F_DsMapCreate) {
  auto* map = argc == 1 ? new CDS_HashMap(Trunc(args, 0)) : new CDS_HashMap();
  SetReal(result, g_DSMaps.Add(map));
}

namespace {

DS_ROUTINE(F_DsMapDestroy) {
  int32_t id = Int(args, 0);
  // Same rule as ds_list_destroy: repeated destruction is silent and only an id outside the table
  // is reported.
  if (g_DSMaps.InRange(id)) {
    g_DSMaps.Destroy(id);  // silent when already destroyed
    return;
  }
  Code_Error_Report(kDSBadIndexMessage, false);
}
DS_ROUTINE(F_DsMapClear) {
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) m->Clear();
}
DS_ROUTINE(F_DsMapCopy) {
  CDS_HashMap *d, *s;
  if (FindPair(g_DSMaps, Int(args, 0), Int(args, 1), &d, &s)) d->Assign(s);
}
DS_ROUTINE(F_DsMapSize) {
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) SetReal(result, m->Size());
}
DS_ROUTINE(F_DsMapEmpty) {
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) SetReal(result, m->Empty() ? 1 : 0);
}
DS_ROUTINE(F_DsMapAdd) {
  CDS_HashMap* m = Find(g_DSMaps, Int(args, 0));
  // Sets a result on every path: 0 stands both for a missing map, which Find has reported, and for
  // an Add that refused.
  SetReal(result, m != nullptr && m->Add(&args[1], &args[2]) ? 1 : 0);
}
DS_ROUTINE(F_DsMapReplace) {
  // The 0 is set before the lookup so that a missing map answers 0 and not the old content of
  // result.
  SetReal(result, 0);
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) SetReal(result, m->Replace(&args[1], &args[2]) ? 1 : 0);
}
DS_ROUTINE(F_DsMapDelete) {
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) m->Delete(&args[1]);
}
DS_ROUTINE(F_DsMapExists) {
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) SetReal(result, m->Exists(&args[1]) ? 1 : 0);
}
DS_ROUTINE(F_DsMapFindValue) {
  CDS_HashMap* m = Find(g_DSMaps, Int(args, 0));
  if (!m) return;
  double real = 0;
  // The usual answer is a number and is returned without copying a value. An absent key also takes
  // this way, with real at 0. Only kNotPlain goes on to SetCopy.
  if (m->FindReal(&args[1], &real) != CDS_HashMap::kNotPlain) {
    SetReal(result, real);
    return;
  }
  // Find needs no null test here: kNotPlain means that the key is present with a value that is not
  // a plain real.
  SetCopy(result, &m->Find(&args[1])->value);
}

// Short forms for plain-real arguments (see BuiltinRealForm): a missing map and a value that is
// not a plain real are left to the routines, which report or copy them.

// The map a short form's first argument names. An id that is not a whole number goes to the
// routine, which rounds it. The id last resolved is kept by its bits, since calls in a loop name
// one map: the map is then read without waiting for the id's conversion.
thread_local uint64_t t_shortFormIdBits = ~0ull;  // no real id has these bits
// Means something only together with t_shortFormIdBits, so the two are set as a pair. Both are per
// thread, so threads do not disturb each other's last id.
thread_local int32_t t_shortFormId = 0;
[[gnu::noinline]] CDS_HashMap* ResolveShortFormMap(double real) {
  // Written as a negated range so that NaN fails as well. The bound keeps both the cast and the
  // index into entries valid.
  if (!(real >= 0.0 && real < static_cast<double>(g_DSMaps.length))) return nullptr;
  auto id = static_cast<int32_t>(real);
  if (static_cast<double>(id) != real) return nullptr;
  // Remembered even when the entry is null; the next call then finds null again and comes back
  // here, which costs time but gives the same answer.
  t_shortFormIdBits = std::bit_cast<uint64_t>(real);
  t_shortFormId = id;
  return g_DSMaps.entries[id];
}
// The map of the id last resolved; null for any other id (or no map there).
inline CDS_HashMap* LastShortFormMap(double real) {
  // Only the id is kept, never the map's address, so a map destroyed or replaced since then is
  // seen through entries. The length is tested again because the table can change between calls.
  // Comparing bits makes -0.0 differ from 0.0; it is then resolved the slow way to the same map 0.
  if (std::bit_cast<uint64_t>(real) == t_shortFormIdBits && t_shortFormId < g_DSMaps.length) [[likely]]
    return g_DSMaps.entries[t_shortFormId];
  return nullptr;
}
inline CDS_HashMap* ShortFormMap(double real) {
  // Null after both steps means that the short form must decline, and the full routine then does
  // the rounding or the report.
  CDS_HashMap* m = LastShortFormMap(real);
  return m != nullptr ? m : ResolveShortFormMap(real);
}

// The short forms' usual path is a map of values only named by the id last resolved; the rest is
// out of line, so that the usual path needs no frame.
constexpr BuiltinRealAnswer kDeclined{0, false};
// Reached when the id is not the last resolved one or when AppendReal refused, so it starts again
// with the full lookup. The second member of the answer tells whether it was made; a refused Add
// is still an answer, 0.
[[gnu::noinline]] BuiltinRealAnswer AddElsewhere(double id, double k, double v) {
  CDS_HashMap* m = ShortFormMap(id);
  if (m == nullptr) return kDeclined;
  ScriptValue key = ScriptValue_Real(k), value = ScriptValue_Real(v);
  return {m->Add(&key, &value) ? 1.0 : 0.0, true};
}
[[gnu::noinline]] BuiltinRealAnswer FindValueElsewhere(double id, double k) {
  const CDS_HashMap* m = ShortFormMap(id);
  if (m == nullptr) return kDeclined;
  ScriptValue key = ScriptValue_Real(k);
  double real = 0;  // an absent key reads as 0
  // For a text or another value that is not a plain real, made is false and F_DsMapFindValue runs
  // instead, which can copy it out.
  bool made = m->FindReal(&key, &real) != CDS_HashMap::kNotPlain;
  return {real, made};
}

// The unused last parameter is there because all short forms share one signature. When AppendReal
// answers false, the same pair goes to Add, so a refusal must not have stored it.
BuiltinRealAnswer R_DsMapAdd(double id, double key, double value, double) {
  CDS_HashMap* m = LastShortFormMap(id);
  if (m != nullptr && m->AppendReal(key, value)) [[likely]]
    return {1, true};
  return AddElsewhere(id, key, value);
}
// Declines only for want of a map, since presence is a plain 0 or 1 whatever the stored value is.
BuiltinRealAnswer R_DsMapExists(double id, double k, double, double) {
  CDS_HashMap* m = ShortFormMap(id);
  if (m == nullptr) return kDeclined;
  ScriptValue key = ScriptValue_Real(k);
  return {m->Exists(&key) ? 1.0 : 0.0, true};
}
BuiltinRealAnswer R_DsMapFindValue(double id, double key, double, double) {
  const CDS_HashMap* m = LastShortFormMap(id);
  // A null pointer covers both a map that is not the last resolved one and a key CountingValue
  // cannot serve; FindValueElsewhere sorts out which. The number is read at once, so the pointer
  // is not held across a change to the map.
  const double* value = m != nullptr ? m->CountingValue(key) : nullptr;
  if (value != nullptr) [[likely]]
    return {*value, true};
  return FindValueElsewhere(id, key);
}

DS_ROUTINE(F_DsMapFindPrevious) {
  // The four key walks copy a key out, and give 0 when there is none in that direction. A real key
  // 0 looks the same to game code.
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) SetCopy(result, m->FindPrevious(&args[1]));
}
DS_ROUTINE(F_DsMapFindNext) {
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) SetCopy(result, m->FindNext(&args[1]));
}
DS_ROUTINE(F_DsMapFindFirst) {
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) SetCopy(result, m->FindFirst());
}
DS_ROUTINE(F_DsMapFindLast) {
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) SetCopy(result, m->FindLast());
}
DS_ROUTINE(F_DsMapWrite) {
  if (CDS_HashMap* m = Find(g_DSMaps, Int(args, 0))) SetText(result, m->WriteToString());
}
DS_ROUTINE(F_DsMapRead) {
  CDS_HashMap* m = Find(g_DSMaps, Int(args, 0));
  if (m && ReadText(&args[1])) m->ReadFromString(ReadText(&args[1]));
}

// ---- priority queues ----

DS_ROUTINE(F_DsPriorityCreate) { SetReal(result, g_DSPriorities.Add(new CDS_Priority())); }
// Reported when already destroyed, as with stacks and queues.
DS_ROUTINE(F_DsPriorityDestroy) {
  int32_t id = Int(args, 0);
  if (Find(g_DSPriorities, id)) g_DSPriorities.Destroy(id);
}
DS_ROUTINE(F_DsPriorityClear) {
  if (CDS_Priority* p = Find(g_DSPriorities, Int(args, 0))) p->Clear();
}
DS_ROUTINE(F_DsPriorityCopy) {
  CDS_Priority *d, *s;
  if (FindPair(g_DSPriorities, Int(args, 0), Int(args, 1), &d, &s)) d->Assign(s);
}
DS_ROUTINE(F_DsPrioritySize) {
  if (CDS_Priority* p = Find(g_DSPriorities, Int(args, 0))) SetReal(result, p->Size());
}
DS_ROUTINE(F_DsPriorityEmpty) {
  if (CDS_Priority* p = Find(g_DSPriorities, Int(args, 0))) SetReal(result, p->Empty() ? 1 : 0);
}
DS_ROUTINE(F_DsPriorityAdd) {
  // The value comes first and its priority second, here and in ds_priority_change_priority.
  if (CDS_Priority* p = Find(g_DSPriorities, Int(args, 0))) p->Add(&args[1], &args[2]);
}
DS_ROUTINE(F_DsPriorityChangePriority) {
  if (CDS_Priority* p = Find(g_DSPriorities, Int(args, 0))) p->ChangePriority(&args[1], &args[2]);
}
DS_ROUTINE(F_DsPriorityFindPriority) {
  // A value that is not queued reads as priority 0.
  if (CDS_Priority* p = Find(g_DSPriorities, Int(args, 0))) SetCopy(result, p->FindPriority(&args[1]));
}
DS_ROUTINE(F_DsPriorityDeleteValue) {
  if (CDS_Priority* p = Find(g_DSPriorities, Int(args, 0))) p->DeleteValue(&args[1]);
}
DS_ROUTINE(F_DsPriorityDeleteMin) {
  CDS_Priority* p = Find(g_DSPriorities, Int(args, 0));
  ScriptValue v;
  // DeleteMin and DeleteMax remove the value and hand it over, so it is not copied. An empty queue
  // leaves result alone, where ds_priority_find_min and ds_priority_find_max give 0.
  if (p && p->DeleteMin(&v)) SetTaken(result, &v);
}
DS_ROUTINE(F_DsPriorityFindMin) {
  if (CDS_Priority* p = Find(g_DSPriorities, Int(args, 0))) SetCopy(result, p->FindMin());
}
DS_ROUTINE(F_DsPriorityDeleteMax) {
  CDS_Priority* p = Find(g_DSPriorities, Int(args, 0));
  ScriptValue v;
  if (p && p->DeleteMax(&v)) SetTaken(result, &v);
}
DS_ROUTINE(F_DsPriorityFindMax) {
  if (CDS_Priority* p = Find(g_DSPriorities, Int(args, 0))) SetCopy(result, p->FindMax());
}
DS_ROUTINE(F_DsPriorityWrite) {
  if (CDS_Priority* p = Find(g_DSPriorities, Int(args, 0))) SetText(result, p->WriteToString());
}
DS_ROUTINE(F_DsPriorityRead) {
  CDS_Priority* p = Find(g_DSPriorities, Int(args, 0));
  if (p && ReadText(&args[1])) p->ReadFromString(ReadText(&args[1]));
}

// ---- grids ----

DS_ROUTINE(F_DsGridCreate) { SetReal(result, g_DSGrids.Add(new CDS_Grid(Int(args, 0), Int(args, 1)))); }
DS_ROUTINE(F_DsGridDestroy) {
  int32_t id = Int(args, 0);
  if (Find(g_DSGrids, id)) g_DSGrids.Destroy(id);
}
DS_ROUTINE(F_DsGridCopy) {
  CDS_Grid *d, *s;
  if (FindPair(g_DSGrids, Int(args, 0), Int(args, 1), &d, &s)) d->Assign(s);
}
DS_ROUTINE(F_DsGridResize) {
  CDS_Grid* g = Find(g_DSGrids, Int(args, 0));
  if (!g) return;
  // Tested on the reals, before any rounding. A side of zero or below leaves the grid at its old
  // size, and this report passes true where the others here pass false.
  if (args[1].real <= 0 || args[2].real <= 0) {
    Code_Error_Report("Error: Can not resize a grid with a dimension of 0\n", true);
    return;
  }
  g->Resize(Int(args, 1), Int(args, 2));
}
DS_ROUTINE(F_DsGridWidth) {
  // Set ahead of the lookup so that a missing grid has width 0; the height does the same.
  SetReal(result, 0);
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0))) SetReal(result, g->Width());
}
DS_ROUTINE(F_DsGridHeight) {
  SetReal(result, 0);
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0))) SetReal(result, g->Height());
}
DS_ROUTINE(F_DsGridClear) {
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0))) g->SetAll(&args[1]);
}

// Set, add and multiply differ only in op. The id is kept in a variable because the grid is given
// it as well as the cell and the value.
void CellOp(ScriptValue* args, int op) {
  int32_t id = Int(args, 0);
  if (CDS_Grid* g = Find(g_DSGrids, id)) g->CellOp(id, op, Int(args, 1), Int(args, 2), &args[3]);
}
DS_ROUTINE(F_DsGridSet) { CellOp(args, DS_OP_SET); }
DS_ROUTINE(F_DsGridAdd) { CellOp(args, DS_OP_ADD); }
DS_ROUTINE(F_DsGridMultiply) { CellOp(args, DS_OP_MULTIPLY); }

// Arguments 1 to 4 are the region's corners, rounded to whole cells, and argument 5 is the value.
void RegionOp(ScriptValue* args, int op) {
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0)))
    g->RegionOp(op, Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), &args[5]);
}
DS_ROUTINE(F_DsGridSetRegion) { RegionOp(args, DS_OP_SET); }
DS_ROUTINE(F_DsGridAddRegion) { RegionOp(args, DS_OP_ADD); }
DS_ROUTINE(F_DsGridMultiplyRegion) { RegionOp(args, DS_OP_MULTIPLY); }

// The three disk numbers stay doubles, so a centre at 2.5 is passed on as it is and not rounded to
// a cell as in CellOp.
void DiskOp(ScriptValue* args, int op) {
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0))) g->DiskOp(op, args[1].real, args[2].real, args[3].real, &args[4]);
}
DS_ROUTINE(F_DsGridSetDisk) { DiskOp(args, DS_OP_SET); }
DS_ROUTINE(F_DsGridAddDisk) { DiskOp(args, DS_OP_ADD); }
DS_ROUTINE(F_DsGridMultiplyDisk) { DiskOp(args, DS_OP_MULTIPLY); }

// Argument 0 is the grid that changes and argument 1 the one read. Arguments 2 to 5 and then 6 and
// 7 go on in script order.
void GridRegionOp(ScriptValue* args, int op) {
  CDS_Grid *d, *s;
  if (FindPair(g_DSGrids, Int(args, 0), Int(args, 1), &d, &s))
    d->GridRegionOp(op, s, Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5), Int(args, 6), Int(args, 7));
}
DS_ROUTINE(F_DsGridSetGridRegion) { GridRegionOp(args, DS_OP_SET); }
DS_ROUTINE(F_DsGridAddGridRegion) { GridRegionOp(args, DS_OP_ADD); }
DS_ROUTINE(F_DsGridMultiplyGridRegion) { GridRegionOp(args, DS_OP_MULTIPLY); }

DS_ROUTINE(F_DsGridGet) {
  int32_t id = Int(args, 0);
  // A null from Get, for a cell it cannot give, becomes 0. The id is passed along as in CellOp.
  if (CDS_Grid* g = Find(g_DSGrids, id)) SetCopy(result, g->Get(id, Int(args, 1), Int(args, 2)));
}

using RegionStat = double (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t) const;
// The member pointer chooses sum, max, min or mean, so the four routines share one lookup and one
// reading of the arguments. The methods must keep exactly the signature of RegionStat.
void RegionStatOf(ScriptValue& result, ScriptValue* args, RegionStat stat) {
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0)))
    SetReal(result, (g->*stat)(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4)));
}
DS_ROUTINE(F_DsGridGetSum) { RegionStatOf(result, args, &CDS_Grid::GetSum); }
DS_ROUTINE(F_DsGridGetMax) { RegionStatOf(result, args, &CDS_Grid::GetMax); }
DS_ROUTINE(F_DsGridGetMin) { RegionStatOf(result, args, &CDS_Grid::GetMin); }
DS_ROUTINE(F_DsGridGetMean) { RegionStatOf(result, args, &CDS_Grid::GetMean); }

using DiskStat = double (CDS_Grid::*)(double, double, double) const;
// As RegionStatOf, but with three unrounded reals in place of four whole cells.
void DiskStatOf(ScriptValue& result, ScriptValue* args, DiskStat stat) {
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0))) SetReal(result, (g->*stat)(args[1].real, args[2].real, args[3].real));
}
DS_ROUTINE(F_DsGridGetDiskSum) { DiskStatOf(result, args, &CDS_Grid::GetDiskSum); }
DS_ROUTINE(F_DsGridGetDiskMax) { DiskStatOf(result, args, &CDS_Grid::GetDiskMax); }
DS_ROUTINE(F_DsGridGetDiskMin) { DiskStatOf(result, args, &CDS_Grid::GetDiskMin); }
DS_ROUTINE(F_DsGridGetDiskMean) { DiskStatOf(result, args, &CDS_Grid::GetDiskMean); }

using RegionSearch = double (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t, const ScriptValue*) const;
// The value sought follows the region as argument 5. Existence, column and row all come back as a
// double, so one helper serves the three.
void RegionSearchOf(ScriptValue& result, ScriptValue* args, RegionSearch search) {
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0)))
    SetReal(result, (g->*search)(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), &args[5]));
}
DS_ROUTINE(F_DsGridValueExists) { RegionSearchOf(result, args, &CDS_Grid::ValueExists); }
DS_ROUTINE(F_DsGridValueX) { RegionSearchOf(result, args, &CDS_Grid::ValueX); }
DS_ROUTINE(F_DsGridValueY) { RegionSearchOf(result, args, &CDS_Grid::ValueY); }

using DiskSearch = double (CDS_Grid::*)(double, double, double, const ScriptValue*) const;
// The value sought is argument 4, since a disk takes one number fewer than a region.
void DiskSearchOf(ScriptValue& result, ScriptValue* args, DiskSearch search) {
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0)))
    SetReal(result, (g->*search)(args[1].real, args[2].real, args[3].real, &args[4]));
}
DS_ROUTINE(F_DsGridValueDiskExists) { DiskSearchOf(result, args, &CDS_Grid::ValueDiskExists); }
DS_ROUTINE(F_DsGridValueDiskX) { DiskSearchOf(result, args, &CDS_Grid::ValueDiskX); }
DS_ROUTINE(F_DsGridValueDiskY) { DiskSearchOf(result, args, &CDS_Grid::ValueDiskY); }

DS_ROUTINE(F_DsGridShuffle) {
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0))) g->Shuffle();
}
DS_ROUTINE(F_DsGridWrite) {
  if (CDS_Grid* g = Find(g_DSGrids, Int(args, 0))) SetText(result, g->WriteToString());
}
DS_ROUTINE(F_DsGridRead) {
  CDS_Grid* g = Find(g_DSGrids, Int(args, 0));
  if (g && ReadText(&args[1])) g->ReadFromString(ReadText(&args[1]));
}
DS_ROUTINE(F_DsGridSort) {
  // The one routine that tests its arguments itself; a wrong count or kind returns without a
  // report. The kinds are compared whole, without masking.
  if (argc != 3 || args[0].kind != VALUE_REAL || args[1].kind != VALUE_REAL || args[2].kind != VALUE_REAL) return;
  // Passes 1 for a third argument above 0.5 and -1 otherwise, so exactly 0.5 gives -1. The column
  // is truncated, not rounded.
  if (CDS_Grid* g = Find(g_DSGrids, Trunc(args, 0))) g->SortColumn(Trunc(args, 1), args[2].real > 0.5 ? 1 : -1);
}

// realForm defaults to null, so rows without a short form can leave it out.
struct Registration {
  const char* name;
  BuiltinRoutine routine;
  int argc;
  BuiltinRealForm realForm = nullptr;
};

// Rows are registered from top to bottom. A short form must give the same answers as the routine
// in its row, or decline, because either of them may serve a call.
const Registration kBuiltins[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_stack_create", F_DsStackCreate, 0},
    {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},
    {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, 2},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},
    {"ds_queue_create", F_DsQueueCreate, 0},
    {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, 2},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},
    {"ds_queue_read", F_DsQueueRead, 2},
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, 2},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3, R_DsMapAdd},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2, R_DsMapExists},
    {"ds_map_find_value", F_DsMapFindValue, 2, R_DsMapFindValue},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};
// Stops the build when a row is added or lost by accident; change the number along with the table.
static_assert(sizeof(kBuiltins) / sizeof(kBuiltins[0]) == 111);

// The internal entry points run the built-ins with one real argument.
void RunWithId(BuiltinRoutine routine, int32_t id, ScriptValue* result) {
  // The argument lives only for this call. Self and other can be null because DS_ROUTINE leaves
  // them unnamed and the routines cannot use them.
  ScriptValue arg = ScriptValue_Real(id);
  routine(*result, nullptr, nullptr, 1, &arg);
}

}  // namespace

// Takes in the whole table, passing null as the real form for rows that have none.
void Function_Data_Structures_Init() {
  for (const Registration& r : kBuiltins) Code_Function_Register(r.name, r.routine, r.argc, r.realForm);
}

void DS_QueueDequeue(int32_t queueId, ScriptValue* out) {
  // A negative id counts as no queue: out keeps its value and nothing is reported. Any other id
  // without a queue is reported by the routine.
  if (queueId < 0) return;
  // Zeroed because the routine does not touch it for an empty or missing queue; out then receives
  // this zeroed value.
  ScriptValue result{};
  RunWithId(F_DsQueueDequeue, queueId, &result);
  // out must hold a valid value on entry, since it is released before the new one is moved in.
  // Releasing only after the routine has run keeps the old value alive until then.
  DS_ReleaseValue(out);
  *out = result;
}

int32_t DS_QueueSize(int32_t queueId) {
  if (queueId < 0) return 0;
  // Starts at zero, so a missing queue counts as size 0 after its report.
  ScriptValue result{};
  RunWithId(F_DsQueueSize, queueId, &result);
  return Convert::RoundToInt32(result.real);
}

void DS_QueueClear(int32_t queueId) {
  if (queueId < 0) return;
  ScriptValue result{};
  // The routine sets no result; the variable is there only because the signature asks for one.
  RunWithId(F_DsQueueClear, queueId, &result);
}
