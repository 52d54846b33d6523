// The seed library holds only resources; this file gives it one object.
namespace talvex { int seedAnchor() { return 0; } }
