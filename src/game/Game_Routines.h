// The game's event routines, one per object event; each is bound to its event through its code
// index in the script table. Called as routine(self, other).
#pragma once

// Pointers to the class need only its name, so this header does not pull in the instance header. A
// file that looks inside an instance includes that itself, as Game_Runtime.cpp does.
class CRunInstance;

// Player and spawn.
void qvs_Object_PlayerSpawn_Create_0(CRunInstance* self, CRunInstance* other);
// Declaration order here does not set a code index; the position in kScripts does. The spawn's
// five routines hold indices 0 to 4, but those of Player start at 44, right after Bullet3's draw
// routine.
void qvs_Object_PlayerSpawn_Destroy_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_PlayerSpawn_Step_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_PlayerSpawn_Draw_0(CRunInstance* self, CRunInstance* other);
// The number at the end is part of the name, and kScripts stores the same text as a string beside
// the pointer. A rename therefore has to change declaration, definition and table entry together;
// the compiler does not notice a stale string.
void qvs_Object_PlayerSpawn_KeyPress_45(CRunInstance* self, CRunInstance* other);
void qvs_Object_Player_Destroy_0(CRunInstance* self, CRunInstance* other);
// Step_1 sits at index 45 and Step_0 at 46. The signatures are the same, so swapping the two
// pointers in the table would still compile.
void qvs_Object_Player_Step_1(CRunInstance* self, CRunInstance* other);
void qvs_Object_Player_Step_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Player_Keyboard_75(CRunInstance* self, CRunInstance* other);
void qvs_Object_Player_Draw_0(CRunInstance* self, CRunInstance* other);

// Light emitters and beams.
void qvs_Object_Ring1_Create_0(CRunInstance* self, CRunInstance* other);
// From Ring1 to Laser2 each emitter has just a create routine, at code indices 11 to 21.
void qvs_Object_Ring2_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Ring3_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Ring4_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Ring5_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Ring6_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Spiral1_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Spiral2_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Spiral3_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Laser1_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Laser2_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Wave1_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Wave1_Step_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Wave1_Draw_0(CRunInstance* self, CRunInstance* other);
// Bullet1, like Bullet2 and Bullet3, has only a draw routine here, so the table binds no create or
// step code to it.
void qvs_Object_Bullet1_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Wave2_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Wave2_Step_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Wave2_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Bullet2_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Wave3_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Wave3_Step_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Wave3_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Bullet3_Draw_0(CRunInstance* self, CRunInstance* other);

// Mirrors, walls, coins and exit.
void qvs_Object_HWall_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_VWall_Draw_0(CRunInstance* self, CRunInstance* other);
// The 28 equals kObj_Player, the object collided with. Coin, EasyObject, NormalObject and
// HardObject carry the same suffix, so a new object index for the player would concern all of
// them.
void qvs_Object_Exit_Collision_28(CRunInstance* self, CRunInstance* other);
void qvs_Object_Exit_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Coin_Collision_28(CRunInstance* self, CRunInstance* other);
void qvs_Object_Coin_Draw_0(CRunInstance* self, CRunInstance* other);
// The four directional mirrors each pair a create with a draw routine, at indices 22 to 29;
// Mirror1 and Mirror2 follow with a draw routine alone, at 30 and 31.
void qvs_Object_MirrorU_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_MirrorU_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_MirrorL_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_MirrorL_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_MirrorD_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_MirrorD_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_MirrorR_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_MirrorR_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Mirror1_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_Mirror2_Draw_0(CRunInstance* self, CRunInstance* other);

// Global objects and menu.
void qvs_Object_GlobalObject_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_GlobalObject_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_GlobalObject_KeyPress_80(CRunInstance* self, CRunInstance* other);
void qvs_Object_GlobalObject_KeyPress_77(CRunInstance* self, CRunInstance* other);
void qvs_Object_GlobalObject_KeyPress_27(CRunInstance* self, CRunInstance* other);
// GlobalDraw is an object apart from GlobalObject: its two routines hold indices 54 and 55, after
// GlobalObject's 49 to 53.
void qvs_Object_GlobalDraw_Create_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_GlobalDraw_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_EasyObject_Collision_28(CRunInstance* self, CRunInstance* other);
void qvs_Object_EasyObject_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_NormalObject_Collision_28(CRunInstance* self, CRunInstance* other);
void qvs_Object_NormalObject_Draw_0(CRunInstance* self, CRunInstance* other);
void qvs_Object_HardObject_Collision_28(CRunInstance* self, CRunInstance* other);
// This routine closes the table at index 61. A new routine appended after it leaves the earlier
// indices as they are; one inserted before it shifts those that follow.
void qvs_Object_HardObject_Draw_0(CRunInstance* self, CRunInstance* other);
