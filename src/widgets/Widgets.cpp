// The application's reusable view classes live in this library.
namespace vorn::widgets {}
