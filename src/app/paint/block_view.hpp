#pragma once
// One block as the canvas, the inspector and the exports draw it.
