#pragma once

// The smallest complete layout: one parameter, two bitmaps and one animated knob bound to it.
inline constexpr const char* ExampleLayout = R"(<parameters>
  <Gain name="Gain" min="0" max="1" default="0.5" step="0.01" label="dB" style="automatable"/>
</parameters>
<resources>
  <bitmap name="panel" id="1000"/>
  <bitmap name="knobstrip" id="1005"/>
</resources>
<template name="main" background="panel">
  <AnimKnob name="GainKnob" size="10,10,32,32" background="knobstrip" parameter="Gain"/>
</template>
)";
