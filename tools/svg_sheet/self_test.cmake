# Runs svg-sheet on broken art and on the game's art: the check must name every fault of the broken
# set, and the sheet and figure commands must write their pictures.
# Arguments: -DTOOL=path/to/svg-sheet -DFIXTURES=fixtures/bad -DART=resources/Art -DOUT=scratch dir

execute_process(COMMAND "${TOOL}" check "${FIXTURES}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "check passed broken art:\n${out}${err}")
endif()
foreach(expected
    "UsesText.svg: uses unsupported \"<text\""
    "NoViewBox.svg: root element lacks a viewBox"
    "BadGradient.svg: bounding-box gradient coordinate y2=\"1\" must be a percentage"
    "BadGradient.svg: url\\(#missing\\) names no gradient of this file"
    "Blank.svg: renders blank at scale 1"
    "Keyword.svg: colour \"pink\" in fill is not #hex"
    "Shape.svg: viewBox \"0 0 20 20\" does not have the shape of width x height"
    "\"UI/Shape\": borders leave no middle in 40 x 20"
    "\"UI/Nothing\": no readable frame"
    "\"UI/Blank\": borders must be four numbers"
    "broken/figure.json: no body for pose 10"
    "broken/figure.json: missing layer file [^\n]*mouth_0.svg"
    "broken/figure.json: missing layer file [^\n]*face_1.svg")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "check did not report '${expected}':\n${out}")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${TOOL}" sheet "${ART}/Puzzle" "${OUT}/puzzle.png" --scale 0.5 RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS "${OUT}/puzzle.png")
  message(FATAL_ERROR "sheet failed (${rc}): ${out}")
endif()
file(STRINGS "${OUT}/puzzle.txt" index)
file(GLOB svgs "${ART}/Puzzle/*.svg")
list(LENGTH index lines)
list(LENGTH svgs files)
if(NOT lines EQUAL files)
  message(FATAL_ERROR "sheet index has ${lines} lines for ${files} files")
endif()
if(NOT index MATCHES "Flower_Blue.svg\t28x28")
  message(FATAL_ERROR "sheet index lacks Flower_Blue at 28x28 (scale 0.5): ${index}")
endif()
execute_process(COMMAND "${TOOL}" figure "${ART}/Chara/rupina" "${OUT}/rupina.png" --pose 3 --face 7 --mouth 4
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS "${OUT}/rupina.png")
  message(FATAL_ERROR "figure failed (${rc}): ${err}")
endif()
execute_process(COMMAND "${TOOL}" figure "${ART}/Chara/rupina" "${OUT}/bad.png" --face 9 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "face 9 is not listed")
  message(FATAL_ERROR "figure accepted an unknown face (${rc}): ${err}")
endif()
