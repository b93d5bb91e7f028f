// The particle and effect built-ins (part_type_*, part_system_*, part_particles_*, the element
// built-ins and effect_*), registered in their fixed order.
#pragma once

void Particle_RegisterFunctions();
