# The simulated television beside the board: the picture the encoder's registers make of what the
# board sends. The board's output itself (the board display's flips) is part of the board.
find_package(ZLIB REQUIRED)
target_sources(vext_platform PRIVATE sim/board/board_output.cpp)
add_library(vext_sim_tv STATIC
  sim/board/tv_model.cpp
  sim/board/tv_picture.cpp
  sim/board/tv_animation.cpp)
target_link_libraries(vext_sim_tv PUBLIC vext_platform PRIVATE ZLIB::ZLIB)
# The picture's row loops are written to be vectorised; a TV picture should cost about what a
# scaling of the frame costs.
set_source_files_properties(sim/board/tv_model.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
