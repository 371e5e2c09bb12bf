#include "transport/zr_pack_obj.h"

ZrPackObj::ZrPackObj() = default;

// The subtree goes with the children table.
ZrPackObj::~ZrPackObj() = default;
