// placeholder
namespace zor {}
