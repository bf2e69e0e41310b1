#pragma once
// The state of one document window: selection, gestures, simulation, route cache.
