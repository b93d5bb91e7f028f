// Collision categories from the objects' collision events, the contact filter on 32-bit words,
// and the contacts of a step turned into collision events.
#include <cstdio>
#include <utility>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "physics/Physics_Body.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Scene.h"
#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Lists.h"
#include "world/objects/Object_Main.h"
#include "world/run/Run_Step.h"

namespace {

// Body user data holds the instance pointer, whereas fixture user data holds the filter words.
CRunInstance* InstanceOf(b2Body* body) { return reinterpret_cast<CRunInstance*>(body->GetUserData().pointer); }

// The objects an object has collision events with (either way round), -1 skipped.
std::vector<int32_t> PartnersOf(int32_t object) {
  std::vector<int32_t> partners;
  for (const CollisionPair& pair : Object_CollisionPairs()) {
    // A pair of an object with itself passes both tests and is listed twice. Duplicates stay in,
    // and OwnerOf counts them when it compares list lengths.
    if (pair.a == object && pair.b >= 0) partners.push_back(pair.b);
    if (pair.b == object && pair.a >= 0) partners.push_back(pair.a);
  }
  return partners;
}

// One key for a fixture pair in either order. Fixtures are allocated by Box2D's block allocator,
// so their addresses' low bits say little; both halves are mixed.
uint64_t PairKey(const b2Fixture* a, const b2Fixture* b) {
  auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  // Ordering the addresses first makes (a, b) and (b, a) give the same key.
  if (x > y) std::swap(x, y);
  return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
}

}  // namespace

uintptr_t Physics_FilterWords(uint32_t category, uint32_t mask) {
  // The mask fills the high half and the category the low half: category 4 with mask 3 gives
  // 0x0000000300000004. The mask is widened before the shift, since shifting a 32-bit value by 32
  // is undefined, and uintptr_t must be 64 bits wide to keep it.
  return static_cast<uintptr_t>(static_cast<uint64_t>(mask) << 32 | category);
}
uint32_t Physics_FixtureCategory(b2Fixture* fixture) {
  return static_cast<uint32_t>(static_cast<uint64_t>(fixture->GetUserData().pointer) & 0xFFFFFFFFu);
}
uint32_t Physics_FixtureMask(b2Fixture* fixture) {
  return static_cast<uint32_t>(static_cast<uint64_t>(fixture->GetUserData().pointer) >> 32);
}

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  int16 groupA = a->GetFilterData().groupIndex, groupB = b->GetFilterData().groupIndex;
  // A shared non-zero group settles the matter before any category is read: positive collides,
  // negative does not.
  if (groupA == groupB && groupA != 0) return groupA > 0;
  // Both directions must agree. Category 1 with mask 2 meets category 2 with mask 1, but if either
  // mask were 0 the pair would pass through each other.
  return (Physics_FixtureCategory(a) & Physics_FixtureMask(b)) != 0 &&
         (Physics_FixtureCategory(b) & Physics_FixtureMask(a)) != 0;
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  // Box2D does not solve sensor contacts, so PostSolve is not called for them and they are queued
  // here, once, when the touch begins. Solid contacts are left to PostSolve, which queues them in
  // each step that solves them.
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_scene->PushContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_scene->PushContact(contact); }

// Box2D calls this for a joint that is destroyed along with its body, so the joint layer must drop
// the pointer now.
void CRunnerDestructionListener::SayGoodbye(b2Joint* joint) { CPhysicsJointRef::Forget(joint); }

// The object whose slot an object uses: its nearest chain of ancestors with as many partners.
int32_t CPhysicsScene::OwnerOf(int32_t object) const {
  size_t count = PartnersOf(object).size();
  int32_t owner = object;
  // The walk is bounded by the object count, so a looping parent chain cannot hang it.
  for (int32_t steps = 0; steps < Object_Count(); ++steps) {
    CObjectDef* def = Object_Get(owner);
    CObjectDef* parent = def ? Object_ParentOf(def) : nullptr;
    // An object shares its parent's slot while both have equally many partners. If object 7 and
    // its parent 3 have two each and the grandparent has one, the owner is 3. Sharing saves
    // category bits, which are limited.
    if (!parent || PartnersOf(parent->m_index).size() != count) break;
    owner = parent->m_index;
  }
  return owner;
}

// Finds or claims the slot for the object's owner, then links it with its partners' slots. The
// result is -1 when the object has no collision partners or no slot is free.
int32_t CPhysicsScene::GetCategory(int32_t object) {
  std::vector<int32_t> partners = PartnersOf(object);
  if (partners.empty()) return -1;
  int32_t owner = OwnerOf(object);
  int32_t slot = -1;
  // The owner's existing slot is looked for before a free one, otherwise one owner could take
  // several bits.
  for (int32_t i = 0; i < kPhysicsCategories && slot < 0; ++i)
    if (m_categories[i].object == owner) slot = i;
  if (slot < 0) {
    for (int32_t i = 0; i < kPhysicsCategories && slot < 0; ++i)
      if (m_categories[i].object == -1) slot = i;
    if (slot < 0) {
      char text[512];
      std::snprintf(text, sizeof text,
                    "Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                    "collision overheads where possible.",
                    Object_GetName(object));
      Code_Error_Report(text, false);
      return -1;
    }
    // The bit follows from the slot number, so slot 3 gets bit 8, and kPhysicsCategories cannot
    // exceed 32. The mask starts empty and is filled by the links below.
    m_categories[slot] = PhysicsCategory{owner, 1u << slot, 0};
  }
  // Each partner is linked through the slot its instances use, which may be an ancestor's.
  for (int32_t partner : partners) {
    int32_t partnerOwner = OwnerOf(partner);
    for (PhysicsCategory& other : m_categories) {
      // A partner without a slot yet is passed over; the link is made when GetCategory runs for
      // that partner, as PartnersOf works both ways round. Both masks change together because
      // ShouldCollide tests both: slots 0 and 2 gain mask bits 4 and 1.
      if (other.object != partnerOwner) continue;
      m_categories[slot].mask |= other.bit;
      other.mask |= m_categories[slot].bit;
    }
  }
  return slot;
}

// Fixtures carry copies of their slot's words, and a later GetCategory can widen a mask, so the
// copies have to be renewed from the slots.
void CPhysicsScene::RefreshFilters() {
  for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
    CRunInstance* instance = InstanceOf(body);
    CPhysicsBodyRef* ref = instance ? Physics_BodyOf(instance) : nullptr;
    if (!ref || ref->Category() < 0) continue;
    const PhysicsCategory& slot = m_categories[ref->Category()];
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
      uintptr_t words = Physics_FilterWords(slot.bit, slot.mask);
      if (fixture->GetUserData().pointer == words) continue;
      fixture->GetUserData().pointer = words;
      // Refilter makes Box2D judge the fixture's contacts again through ShouldCollide, so the new
      // words must already be stored. Unchanged fixtures skip this work.
      fixture->Refilter();
    }
  }
}

void CPhysicsScene::PushContact(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  b2WorldManifold world;
  // The world points are worked out now, while the contact exists; events are sent later from
  // these copies.
  contact->GetWorldManifold(&world);
  // The index stored is the place the new entry will take, so this must run before emplace_back. A
  // pair already queued, for instance one solved again in the same step, gets another manifold
  // instead of a second entry.
  auto [found, added] = m_contactIndex.try_emplace(PairKey(a, b), static_cast<int32_t>(m_contacts.size()));
  if (!added) {
    PhysicsContact& entry = m_contacts[static_cast<size_t>(found->second)];
    if (entry.manifoldCount >= kContactManifolds) {
      if (g_pConsoleOutput) g_pConsoleOutput->Log("WARNING: Too many manifolds in collision\n");
      return;
    }
    entry.manifolds[entry.manifoldCount] = *contact->GetManifold();
    entry.worldManifolds[entry.manifoldCount] = world;
    ++entry.manifoldCount;
    return;
  }
  if (m_contacts.size() == m_contacts.capacity()) m_contacts.reserve(m_contacts.size() + 10);
  PhysicsContact& entry = m_contacts.emplace_back();
  entry.manifoldCount = 1;
  entry.fixtureA = a;
  entry.fixtureB = b;
  entry.bodyA = a->GetBody();
  entry.bodyB = b->GetBody();
  entry.instanceA = InstanceOf(entry.bodyA);
  entry.instanceB = InstanceOf(entry.bodyB);
  entry.manifolds[0] = *contact->GetManifold();
  entry.worldManifolds[0] = world;
}

bool CPhysicsScene::PopContact(PhysicsContact* out) {
  if (m_contacts.empty()) return false;
  *out = m_contacts.back();
  // Removing from the back leaves the positions held in m_contactIndex valid for the remaining
  // entries. Contacts are therefore handled last in, first out.
  m_contacts.pop_back();
  m_contactIndex.erase(PairKey(out->fixtureA, out->fixtureB));
  return true;
}

void CPhysicsScene::DispatchContacts() {
  PhysicsContact entry;
  while (PopContact(&entry)) {
    // The entry is a local copy, so events may change the queue without disturbing it. This
    // pointer lets the collision point queries answer during the two events; outside them it is
    // null.
    m_currentContact = &entry;
    CRunInstance* a = entry.instanceA;
    CRunInstance* b = entry.instanceB;
    if (a && b) {
      PerformInstanceEvent(a, b, ev_collision, b->object_index);
      // A's event may have destroyed B's body (and cleared the entry's instances).
      if (entry.instanceA && entry.instanceB) PerformInstanceEvent(b, a, ev_collision, a->object_index);
    }
    m_currentContact = nullptr;
  }
}

void CPhysicsScene::ForgetBody(const b2Body* body) {
  if (std::erase_if(m_contacts, [body](const PhysicsContact& c) { return c.bodyA == body || c.bodyB == body; })) {
    // Erasing shifts the later entries, so their stored positions are rebuilt from scratch.
    m_contactIndex.clear();
    for (size_t i = 0; i < m_contacts.size(); ++i)
      m_contactIndex[PairKey(m_contacts[i].fixtureA, m_contacts[i].fixtureB)] = static_cast<int32_t>(i);
  }
  // The contact being dispatched has already left the queue. Clearing its instances makes
  // DispatchContacts skip the second event and the point queries refuse.
  if (m_currentContact && (m_currentContact->bodyA == body || m_currentContact->bodyB == body)) {
    m_currentContact->instanceA = nullptr;
    m_currentContact->instanceB = nullptr;
  }
}

// Adds up the points of the gathered manifolds. Sensor contacts have no manifold points and give
// 0, as does an instance that is not part of the current contact.
int32_t CPhysicsScene::GetCollisionPointCount(const CRunInstance* instance) const {
  const PhysicsContact* c = m_currentContact;
  if (!c || !instance || (instance != c->instanceA && instance != c->instanceB)) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < c->manifoldCount; ++i) count += c->manifolds[i].pointCount;
  return count;
}

namespace {

// The manifold that holds point n of the contact, and the point's place in it; false beyond.
bool FindPoint(const PhysicsContact& c, int32_t n, int32_t* manifold, int32_t* point) {
  if (n < 0) return false;
  int32_t first = 0;
  for (int32_t i = 0; i < c.manifoldCount; ++i) {
    int32_t count = c.manifolds[i].pointCount;
    // With manifolds of 2 and 1 points, n = 2 fails the first test (2 < 2), then passes 2 < 3 and
    // yields manifold 1, point 0; n = 3 is beyond the end.
    if (n < first + count) {
      *manifold = i;
      *point = n - first;
      return true;
    }
    first += count;
  }
  return false;
}

}  // namespace

bool CPhysicsScene::GetCollisionPoint(const CRunInstance* instance, int32_t n, float* x, float* y) const {
  const PhysicsContact* c = m_currentContact;
  int32_t m = 0, p = 0;
  if (!c || !instance || (instance != c->instanceA && instance != c->instanceB) || !FindPoint(*c, n, &m, &p))
    return false;
  // Box2D works in metres and scale is metres per pixel, so at scale 0.1 a point at 3.2 metres is
  // returned as 32. On failure x and y are left unwritten.
  float inverse = 1.0f / scale;
  *x = c->worldManifolds[m].points[p].x * inverse;
  *y = c->worldManifolds[m].points[p].y * inverse;
  return true;
}

// The normal is a direction, so it is not scaled. Box2D points it from fixture A to fixture B,
// whichever of the two instances asks, and points of one manifold share it.
bool CPhysicsScene::GetCollisionNormal(const CRunInstance* instance, int32_t n, float* x, float* y) const {
  const PhysicsContact* c = m_currentContact;
  int32_t m = 0, p = 0;
  if (!c || !instance || (instance != c->instanceA && instance != c->instanceB) || !FindPoint(*c, n, &m, &p))
    return false;
  *x = c->worldManifolds[m].normal.x;
  *y = c->worldManifolds[m].normal.y;
  return true;
}
