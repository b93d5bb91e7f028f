// The twelve network_* built-ins over the socket table.
#pragma once

// Clears the socket table and registers the built-ins in their fixed order.
void Function_Networking_Init();
