// The REST API as the registry and the HTTP router see it. It keeps no state: sessions are tasks of the registry.
#pragma once

#include "dispatch/rest_front.h"

// It lives as long as the process.
IRestFront& GetRestFront();
