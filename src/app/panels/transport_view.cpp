#include "panels/transport_view.hpp"
