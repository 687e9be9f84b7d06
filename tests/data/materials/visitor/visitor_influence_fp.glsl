#version 330 core
uniform vec4 cInfluenceData[40];
out vec4 fragColour;

void main()
{
    fragColour = vec4(cInfluenceData[0].x, cInfluenceData[20].y, cInfluenceData[39].w, 1.0);
}
