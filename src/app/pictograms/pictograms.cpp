#include "pictograms/pictograms.hpp"
