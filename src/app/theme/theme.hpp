#pragma once
// The named colours of every view, light and dark.
