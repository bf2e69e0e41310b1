#include "inspector/trend_chart.hpp"
