#pragma once
// The small drawing inside every function block, and the lamp and switch of terminals.
