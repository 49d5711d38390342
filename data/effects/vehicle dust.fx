// Dust behind a moving vehicle; none on concrete, in water or in heavy rain.
{
	struct GPEffectComponent*[] Components = 1 
	{
		GPParticleEffect
		{
			string EffectName = "dust";
			int Layer = 1;
			float Duration = 0;
			bool Linked = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterCylinder
				{
					float LifeTime = 2.5;
					float LifeTimeRandom = 0.5;
					float NumInitialParticles = 0;
					float DirectionalVelocity = 0.8;
					float OrthogonalVelocity = 0.6;
					float_m Size = 1.6;
					float_m SizeRandom = 0.4;
					bool EmitOnConcrete = false;
					bool EmitInRain = false;
					float_m Radius = 0.8;
					float_m Height = 0.3;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 8;
						}
						};
					};
				}
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererCloud
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.75, 0.65, 0.5, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 0.4;
					},
					{
						float Time = 1;
						float Value = 0;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 2.5;
					}
					};
				};
			};
		}
	};
}
