// The constant colour of ClearEx: pixel constant c0.

float4 ClearColour : register(c0);

float4 VertexShader(float4 position : POSITION) : POSITION
{
    return position;
}

float4 PixelShader() : COLOR
{
    return ClearColour;
}
