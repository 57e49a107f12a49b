// Keeps the library non-empty until its first unit lands.
namespace lumivane { int library_anchor = 0; }
