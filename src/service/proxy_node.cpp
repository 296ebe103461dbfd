#include "service/proxy_node.h"
